#include "tools/sample_service/sample_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

#include "tools/sample_service/raw_deflate.h"
#include "tools/sample_service/synthetic_bytes.h"

namespace pelmora {

struct SampleService::Answer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool synthetic = false;  // the body is synthetic_size bytes made on the fly
  std::uint64_t synthetic_size = 0;
};

namespace {

constexpr std::string_view kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kOriginMarker = "{origin}";
constexpr std::uint64_t kLargestSyntheticFile = std::uint64_t{1} << 36;
constexpr std::size_t kWriteBlock = 64 * 1024;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The service's JSON encoder writes these three inside texts as \u escapes;
// outside texts JSON has none of them, so a plain replace is exact.
std::string escape_html_characters(std::string text) {
  text = replace_all(std::move(text), "&", "\\u0026");
  text = replace_all(std::move(text), "<", "\\u003c");
  return replace_all(std::move(text), ">", "\\u003e");
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty())
    return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A query parameter as a page number or size; `fallback` when absent.
int int_param(const httplib::Request& request, const char* name, int fallback) {
  if (!request.has_param(name))
    return fallback;
  std::uint64_t value = 0;
  if (!parse_number(request.get_param_value(name), value) || value > 1000000)
    return -1;
  return static_cast<int>(value);
}

// A single path segment made of safe characters, or empty.
std::string_view safe_name(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos)
    return {};
  for (const char c : name) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    if (!ok)
      return {};
  }
  return name;
}

SampleJson status_json(int code, std::string_view message) {
  SampleJson value = SampleJson::object();
  value["code"] = code;
  value["message"] = message;
  value["ttl"] = 1;
  return value;
}

SampleJson ok_json(SampleJson data) {
  SampleJson value = status_json(0, "0");
  value["data"] = std::move(data);
  return value;
}

std::string error_page(int status) {
  return "<html><head><title>" + std::to_string(status) + "</title></head><body><h1>" +
         std::to_string(status) + "</h1><hr><center>sample service</center></body></html>";
}

SampleJson tag_json(int index, const std::string& name) {
  SampleJson tag = SampleJson::object();
  tag["tag_id"] = 4000 + index;
  tag["tag_name"] = name;
  tag["cover"] = "";
  tag["head_cover"] = "";
  tag["content"] = "";
  tag["short_content"] = "";
  tag["type"] = 3;
  tag["state"] = 0;
  tag["ctime"] = 1500000000;
  tag["count"] = {{"view", 0}, {"use", 1200 + index}, {"atten", 30 + index}};
  tag["is_atten"] = 0;
  tag["likes"] = 0;
  tag["hates"] = 0;
  tag["attribute"] = 0;
  tag["liked"] = 0;
  tag["hated"] = 0;
  tag["extra_attr"] = 0;
  return tag;
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name))
      return value;
  }
  return {};
}

SampleService::SampleService(SampleServiceOptions options) : options_(std::move(options)) {}

SampleService::~SampleService() {
  stop();
}

bool SampleService::start() {
  std::lock_guard life(lifecycle_mutex_);
  const auto fail = [&](std::string message) {
    std::lock_guard lock(mutex_);
    error_ = std::move(message);
    return false;
  };
  if (server_)
    return fail("already running");
  if (!loaded_) {
    std::string message;
    if (!catalog_.load(options_.data_dir, message))
      return fail(message);
    loaded_ = true;
  }
  auto server = std::make_unique<httplib::Server>();
  const std::size_t threads = static_cast<std::size_t>(std::max(2, options_.threads));
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Without httplib's SO_REUSEPORT, so that a taken port fails to bind
  // instead of sharing its connections with another server.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Idle keep-alive connections hold stop() up to this long.
  server->set_keep_alive_timeout(1);
  server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  int port = options_.port;
  if (port == 0) {
    port = server->bind_to_any_port("127.0.0.1");
  } else if (!server->bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0)
    return fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    error_.clear();
  }
  port_ = port;
  httplib::Server* raw = server.get();
  thread_ = std::thread([raw] { raw->listen_after_bind(); });
  server_ = std::move(server);
  return true;
}

void SampleService::stop() {
  std::lock_guard life(lifecycle_mutex_);
  if (!server_)
    return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  server_->stop();
  if (thread_.joinable())
    thread_.join();
  server_.reset();
}

bool SampleService::running() const {
  std::lock_guard life(lifecycle_mutex_);
  return server_ != nullptr;
}

int SampleService::port() const {
  return port_;
}

std::string SampleService::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string SampleService::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void SampleService::set_fault(std::string path_prefix, Fault fault) {
  faults_.set(std::move(path_prefix), std::move(fault));
}

void SampleService::clear_fault(std::string_view path_prefix) {
  faults_.clear(path_prefix);
}

void SampleService::clear_faults() {
  faults_.clear_all();
}

void SampleService::set_rules(const ServiceRules& rules) {
  std::lock_guard lock(mutex_);
  rules_ = rules;
}

ServiceRules SampleService::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

void SampleService::set_file_size(std::uint64_t cid, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  file_sizes_[cid] = bytes;
}

std::vector<ReceivedRequest> SampleService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<ReceivedRequest> SampleService::requests_to(std::string_view path_prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedRequest> found;
  for (const auto& request : requests_) {
    if (request.path.starts_with(path_prefix))
      found.push_back(request);
  }
  return found;
}

std::size_t SampleService::count_requests(std::string_view path_prefix) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      requests_.begin(), requests_.end(),
      [&](const ReceivedRequest& request) { return request.path.starts_with(path_prefix); }));
}

void SampleService::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool SampleService::pause(int ms) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

std::optional<std::string> SampleService::data_file(const std::string& relative_path) const {
  std::lock_guard lock(mutex_);
  if (const auto it = files_.find(relative_path); it != files_.end())
    return it->second;
  std::ifstream in(std::filesystem::path(options_.data_dir) / relative_path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return files_.emplace(relative_path, std::move(bytes)).first->second;
}

std::string SampleService::json_text(const SampleJson& value, const ServiceRules& rules) const {
  std::string text = value.dump(-1, ' ', false, SampleJson::error_handler_t::replace);
  text = replace_all(std::move(text), kOriginMarker, origin());
  return rules.escape_html_in_json ? escape_html_characters(std::move(text)) : text;
}

void SampleService::serve(const httplib::Request& request, httplib::Response& response) {
  try {
    ServiceRules rules;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({request.method,
                           request.target,
                           request.path,
                           {request.headers.begin(), request.headers.end()}});
      rules = rules_;
    }
    const Fault fault = faults_.take(request.path, request.target).value_or(Fault{});
    if (fault.delay_ms > 0 && !pause(fault.delay_ms)) {
      response.status = 503;
      return;
    }
    Answer answer;
    switch (fault.kind) {
      case FaultKind::kRefuse: {
        SampleJson refusal = status_json(-412, "请求被拦截");
        refusal["data"] = nullptr;
        answer = {fault.http_status != 0 ? fault.http_status : 412, std::string(kJsonType),
                  json_text(refusal, rules)};
        break;
      }
      case FaultKind::kServiceError:
        answer = {200, std::string(kJsonType),
                  json_text(status_json(fault.code, fault.message), rules)};
        break;
      case FaultKind::kHttpStatus: {
        const int status = fault.http_status != 0 ? fault.http_status : 404;
        answer = {status, std::string(kHtmlType), error_page(status)};
        break;
      }
      default:
        answer = route(request, rules);
    }
    deliver(std::move(answer), fault, response);
  } catch (const std::exception& e) {
    response.status = 500;
    response.set_content(e.what(), "text/plain");
  }
}

void SampleService::deliver(Answer answer, const Fault& fault, httplib::Response& response) {
  // Left at -1 for 200, so that httplib answers a Range request with 206.
  if (answer.status != 200)
    response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  const std::uint64_t size = answer.synthetic ? answer.synthetic_size : answer.body.size();
  if (fault.kind == FaultKind::kEmptyBody || size == 0) {
    response.set_content("", answer.content_type);
    return;
  }

  auto body = std::make_shared<const std::string>(std::move(answer.body));
  const bool synthetic = answer.synthetic;
  const std::size_t piece =
      fault.piece_bytes > 0 ? static_cast<std::size_t>(fault.piece_bytes) : kWriteBlock;
  const int piece_delay = fault.piece_delay_ms;
  // Writes [offset, offset + length) of the content; false when the client
  // went away or stop() cut a pause short.
  auto write_span = [this, body, synthetic, piece, piece_delay](
                        std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::string buffer;
    for (std::size_t done = 0; done < length;) {
      if (done > 0 && piece_delay > 0 && !pause(piece_delay))
        return false;
      const std::size_t n = std::min({length - done, piece, kWriteBlock});
      bool written = false;
      if (synthetic) {
        buffer.resize(n);
        fill_synthetic(offset + done, buffer.data(), n);
        written = sink.write(buffer.data(), n);
      } else {
        written = sink.write(body->data() + offset + done, n);
      }
      if (!written)
        return false;
      done += n;
    }
    return true;
  };

  const auto total = static_cast<std::size_t>(size);
  switch (fault.kind) {
    case FaultKind::kCutBody:
    case FaultKind::kStallBody: {
      const bool stall = fault.kind == FaultKind::kStallBody;
      const int stall_ms = fault.stall_ms;
      response.set_content_provider(
          total, answer.content_type,
          [this, write_span, stall, stall_ms](std::size_t offset, std::size_t length,
                                              httplib::DataSink& sink) {
            if (write_span(offset, length / 2, sink) && stall)
              pause(stall_ms);
            return false;  // httplib closes the connection short of the announced length
          });
      break;
    }
    case FaultKind::kChunked:
    case FaultKind::kCloseDelimited: {
      auto provider = [write_span, total](std::size_t offset, httplib::DataSink& sink) {
        if (offset < total && !write_span(offset, total - offset, sink))
          return false;
        sink.done();
        return true;
      };
      if (fault.kind == FaultKind::kChunked) {
        response.set_chunked_content_provider(answer.content_type, provider);
      } else {
        response.set_content_provider(answer.content_type, provider);
      }
      break;
    }
    default:
      response.set_content_provider(
          total, answer.content_type,
          [write_span](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return write_span(offset, length, sink);
          });
  }
}

SampleService::Answer SampleService::route(const httplib::Request& request,
                                           const ServiceRules& rules) const {
  const std::string_view path = request.path;
  if (path == "/x/web-interface/view")
    return view_answer(request, rules);
  if (path == "/x/space/arc/search")
    return uploader_answer(request, rules);
  if (path == "/x/v3/fav/resource/list")
    return favourites_answer(request, rules);
  if (path == "/x/player/playurl")
    return play_answer(request, rules);
  if (path == "/x/v1/dm/list.so") {
    std::uint64_t cid = 0;
    if (parse_number(request.get_param_value("oid"), cid)) {
      return comment_answer(std::to_string(cid), rules);
    }
    return {200, std::string(kJsonType), json_text(status_json(-400, "请求错误"), rules)};
  }
  if (path.starts_with("/video/")) {
    std::string_view bvid = path.substr(7);
    if (bvid.ends_with('/'))
      bvid.remove_suffix(1);
    return video_page_answer(safe_name(bvid), rules);
  }
  if (path.starts_with("/bfs/archive/") || path.starts_with("/bfs/face/")) {
    const std::size_t slash = path.rfind('/');
    const std::string_view folder = path.substr(5, slash - 5);
    const std::string_view name = safe_name(path.substr(slash + 1));
    if (!name.empty()) {
      return file_answer("images/" + std::string(folder) + "/" + std::string(name), "image/jpeg");
    }
  }
  if (path.starts_with("/video-files/"))
    return video_file_answer(request);
  if (path.size() > 5 && path.ends_with(".xml") && path.rfind('/') == 0) {
    std::uint64_t cid = 0;
    if (parse_number(path.substr(1, path.size() - 5), cid)) {
      return comment_answer(path.substr(1, path.size() - 5), rules);
    }
  }
  return {404, std::string(kHtmlType), error_page(404)};
}

SampleService::Answer SampleService::view_answer(const httplib::Request& request,
                                                 const ServiceRules& rules) const {
  const std::string bvid = request.get_param_value("bvid");
  if (bvid.empty()) {
    return {200, std::string(kJsonType), json_text(status_json(-400, "请求错误"), rules)};
  }
  const auto data = catalog_.video(bvid);
  const SampleJson answer = data ? ok_json(*data) : status_json(-404, "啥都木有");
  return {200, std::string(kJsonType), json_text(answer, rules)};
}

SampleService::Answer SampleService::uploader_answer(const httplib::Request& request,
                                                     const ServiceRules& rules) const {
  std::uint64_t mid = 0;
  const int pn = int_param(request, "pn", 1);
  const int ps = int_param(request, "ps", 30);
  SampleJson answer;
  if (!parse_number(request.get_param_value("mid"), mid) || pn < 1 || ps < 1 || ps > 50) {
    answer = status_json(-400, "请求错误");
  } else if (const auto data = catalog_.uploader_page(mid, pn, ps)) {
    answer = ok_json(*data);
  } else {
    answer = status_json(-404, "啥都木有");
  }
  return {200, std::string(kJsonType), json_text(answer, rules)};
}

SampleService::Answer SampleService::favourites_answer(const httplib::Request& request,
                                                       const ServiceRules& rules) const {
  std::uint64_t media_id = 0;
  const int pn = int_param(request, "pn", 1);
  const int ps = int_param(request, "ps", 0);
  SampleJson answer;
  if (!parse_number(request.get_param_value("media_id"), media_id) || pn < 1 || ps < 1 || ps > 20) {
    answer = status_json(-400, "请求错误");
  } else if (const auto data =
                 catalog_.favourites_page(media_id, pn, ps, !rules.null_medias_past_end)) {
    answer = ok_json(*data);
  } else {
    answer = status_json(-404, "啥都木有");
  }
  return {200, std::string(kJsonType), json_text(answer, rules)};
}

SampleService::Answer SampleService::play_answer(const httplib::Request& request,
                                                 const ServiceRules& rules) const {
  std::uint64_t aid = 0;
  std::uint64_t cid = 0;
  std::optional<SamplePart> part;
  if (parse_number(request.get_param_value("avid"), aid) &&
      parse_number(request.get_param_value("cid"), cid)) {
    part = catalog_.part(aid, cid);
  }
  if (!part)
    return {200, std::string(kJsonType), json_text(status_json(-404, "啥都木有"), rules)};

  std::string url = std::string(kOriginMarker) + "/video-files/" + std::to_string(aid) + "-" +
                    std::to_string(cid) + ".mp4?platform=html5&trid=pelmora";
  std::uint64_t size = 0;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = file_sizes_.find(cid); it != file_sizes_.end())
      size = it->second;
  }
  if (size > 0) {
    url += "&size=" + std::to_string(size);
  } else {
    size = data_file("video/sample.mp4").value_or(std::string()).size();
  }
  const int milliseconds = part->duration * 1000;
  SampleJson durl = SampleJson::object();
  durl["order"] = 1;
  durl["length"] = milliseconds;
  durl["size"] = size;
  durl["ahead"] = "";
  durl["vhead"] = "";
  durl["url"] = url;
  durl["backup_url"] = nullptr;
  SampleJson data = SampleJson::object();
  data["from"] = "local";
  data["result"] = "suee";
  data["message"] = "";
  data["quality"] = 16;
  data["format"] = "mp4";
  data["timelength"] = milliseconds;
  data["accept_format"] = "mp4";
  data["accept_description"] = {"流畅 360P"};
  data["accept_quality"] = {16};
  data["video_codecid"] = 7;
  data["seek_param"] = "start";
  data["seek_type"] = "second";
  data["durl"] = SampleJson::array({durl});
  data["support_formats"] = SampleJson::array({{{"quality", 16},
                                                {"format", "mp4"},
                                                {"new_description", "360P 流畅"},
                                                {"display_desc", "360P"},
                                                {"superscript", ""}}});
  return {200, std::string(kJsonType), json_text(ok_json(std::move(data)), rules)};
}

SampleService::Answer SampleService::comment_answer(std::string_view cid,
                                                    const ServiceRules& rules) const {
  std::string xml;
  if (auto own = data_file("danmaku/" + std::string(cid) + ".xml")) {
    xml = std::move(*own);
  } else {
    xml = replace_all(data_file("danmaku/default.xml").value_or(std::string()), "{cid}", cid);
  }
  Answer answer{200, "text/xml", std::move(xml)};
  if (rules.deflate_comments) {
    answer.body = raw_deflate(answer.body);
    answer.headers.emplace_back("Content-Encoding", "deflate");
  }
  return answer;
}

SampleService::Answer SampleService::video_page_answer(std::string_view bvid,
                                                       const ServiceRules& rules) const {
  const auto data = bvid.empty() ? std::nullopt : catalog_.video(bvid);
  const auto page = data_file("video_page.html");
  if (!data || !page)
    return {404, std::string(kHtmlType), error_page(404)};

  const std::vector<std::string> names = catalog_.tag_names(bvid);
  SampleJson tags = SampleJson::array();
  for (std::size_t i = 0; i < names.size(); ++i)
    tags.push_back(tag_json(static_cast<int>(i), names[i]));
  SampleJson video_data = SampleJson::object();
  for (const char* key : {"bvid", "aid", "videos", "tid", "tname", "pic", "title", "pubdate",
                          "desc", "duration", "owner", "stat", "dimension"}) {
    if (data->contains(key))
      video_data[key] = data->at(key);
  }
  SampleJson state = SampleJson::object();
  state["aid"] = data->at("aid");
  state["bvid"] = data->at("bvid");
  state["p"] = 1;
  state["videoData"] = video_data;
  state["upData"] = data->at("owner");
  state["tags"] = tags;

  const std::string title = data->at("title").get<std::string>();
  std::string keywords = title;
  for (const auto& name : names) keywords += "," + name;
  // Inside a script element "<" must never appear raw, whatever the rules say.
  ServiceRules script_rules = rules;
  script_rules.escape_html_in_json = true;
  std::string html = replace_all(*page, "{title}", html_escape(title));
  html = replace_all(std::move(html), "{keywords}", html_escape(keywords));
  html = replace_all(std::move(html), "{state}", json_text(state, script_rules));
  return {200, std::string(kHtmlType), std::move(html)};
}

SampleService::Answer SampleService::file_answer(const std::string& file,
                                                 std::string_view content_type) const {
  auto bytes = data_file(file);
  if (!bytes)
    return {404, std::string(kHtmlType), error_page(404)};
  Answer answer{200, std::string(content_type), std::move(*bytes)};
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  return answer;
}

SampleService::Answer SampleService::video_file_answer(const httplib::Request& request) const {
  const std::string_view name = safe_name(std::string_view(request.path).substr(13));
  if (name.empty())
    return {404, std::string(kHtmlType), error_page(404)};
  if (!request.has_param("size"))
    return file_answer("video/sample.mp4", "video/mp4");
  std::uint64_t size = 0;
  if (!parse_number(request.get_param_value("size"), size) || size > kLargestSyntheticFile) {
    return {404, std::string(kHtmlType), error_page(404)};
  }
  Answer answer{200, "video/mp4", {}};
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  answer.synthetic = true;
  answer.synthetic_size = size;
  return answer;
}

}  // namespace pelmora
