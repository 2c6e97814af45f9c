#include "tools/sample_service/sample_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "tools/sample_service/sample_answer.h"
#include "tools/sample_service/synthetic_bytes.h"

namespace pelmora {

namespace {

// Upper bound for a single sink write even when a fault asks for larger pieces, so the synthetic
// buffer never grows past 64 KiB.
constexpr std::size_t kWriteBlock = 64 * 1024;
// Once this many requests are recorded, serve() drops the oldest half before recording the next
// one.
constexpr std::size_t kMaxRecordedRequests = 100000;

// The four-iterator std::equal returns false for strings of different lengths before any character
// is compared.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The service's JSON encoder writes these three inside texts as \u escapes;
// outside texts JSON has none of them, so a plain replace is exact.
std::string escape_html_characters(std::string text) {
  // None of the three escapes contains "&", "<" or ">", so a later replace never touches an
  // earlier one's output.
  text = replace_every(std::move(text), "&", "\\u0026");
  text = replace_every(std::move(text), "<", "\\u003c");
  return replace_every(std::move(text), ">", "\\u003e");
}

}  // namespace

// Returns the value of the first header whose name matches without regard to case. An absent
// header and an empty one both give "".
std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name))
      return value;
  }
  return {};
}

// The QR schedule and login account from the options reach login_ before the server can answer
// anything.
SampleService::SampleService(SampleServiceOptions options) : options_(std::move(options)) {
  login_.set_schedule(options_.qr_schedule);
  login_.set_account(options_.login_account);
}

// Stopping here joins the listen thread before the std::thread member is destroyed, so no joinable
// thread is left behind.
SampleService::~SampleService() {
  stop();
}

// Every failure stores its message in error_ and returns false. A second start() while running
// fails with "already running".
bool SampleService::start() {
  std::lock_guard life(lifecycle_mutex_);
  const auto fail = [&](std::string message) {
    std::lock_guard lock(mutex_);
    error_ = std::move(message);
    return false;
  };
  if (server_)
    return fail("already running");
  // Catalog and DASH data load only once. loaded_ stays true across stop/start, and a failed load
  // leaves it false so the next start() tries again.
  if (!loaded_) {
    std::string message;
    if (!catalog_.load(options_.data_dir, message))
      return fail(message);
    if (options_.scale_space_videos != 0 && !catalog_.add_scale_space(options_.scale_space_videos))
      return fail("a scale space of " + std::to_string(options_.scale_space_videos) +
                  " videos is out of range");
    if (!dash_.load(std::filesystem::path(options_.data_dir) / "dash", message))
      return fail(message);
    loaded_ = true;
  }
  auto server = std::make_unique<httplib::Server>();
  // The pool always gets at least two workers, whatever options_.threads says.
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
  // Only GET is registered. Every path goes to serve().
  server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  int port = options_.port;
  // Port 0 asks the system for a free port. An explicit port that cannot be bound becomes -1, and
  // both cases fail through the check below.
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
  // port_ is set before the listen thread starts, and it keeps the last port after stop().
  port_ = port;
  httplib::Server* raw = server.get();
  thread_ = std::thread([raw] { raw->listen_after_bind(); });
  // httplib's stop() does nothing before the accept loop runs, so a stop()
  // right after start() would hang without this wait.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits at most 10 seconds. start() reports success even if the loop has not come up by then.
  while (!raw->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_ = std::move(server);
  return true;
}

// stopping_ is set under mutex_ before notify_all(), so a pause() already waiting returns false,
// and one entered later never waits. This lets delayed or stalled handlers end before the join.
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

// Every service host maps to this one origin, so all five kinds of call reach this server.
ServiceHosts SampleService::hosts() const {
  const std::string here = origin();
  return {here, here, here, here, here};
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

// Resetting refusals_left_ here makes refusal_burst count from this call. Setting the same rules
// twice restarts the burst.
void SampleService::set_rules(const ServiceRules& rules) {
  std::lock_guard lock(mutex_);
  rules_ = rules;
  refusals_left_ = rules.refusal_burst;
}

ServiceRules SampleService::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

// Keyed by cid. A later call for the same cid replaces the earlier size.
void SampleService::set_file_size(std::uint64_t cid, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  file_sizes_[cid] = bytes;
}

std::string SampleService::last_qr_key() const {
  return login_.last_key();
}

bool SampleService::set_qr_state(std::string_view qrcode_key, QrState state) {
  return login_.set_state(qrcode_key, state);
}

void SampleService::expire_next_qr_code() {
  login_.expire_next_key();
}

void SampleService::set_qr_schedule(const QrSchedule& schedule) {
  login_.set_schedule(schedule);
}

void SampleService::set_login_account(SampleAccountKind account) {
  login_.set_account(account);
}

SampleLoginCookies SampleService::sign_in(SampleAccountKind account) {
  return login_.sign_in(account);
}

void SampleService::expire_sessions() {
  login_.expire_sessions();
}

void SampleService::set_quality_ceiling(int qn) {
  quality_ceiling_ = qn;
}

void SampleService::set_primary_track_status(int http_status) {
  primary_track_status_ = http_status;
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

void SampleService::hold_back_video(std::string_view bvid) {
  std::lock_guard lock(mutex_);
  held_.emplace(bvid);
}

void SampleService::release_video(std::string_view bvid) {
  std::lock_guard lock(mutex_);
  if (const auto it = held_.find(bvid); it != held_.end())
    held_.erase(it);
}

HeldVideos SampleService::held_videos() const {
  std::lock_guard lock(mutex_);
  return held_;
}

// Returns true when the full time passed and false when stop() cut it short. It returns false at
// once if stopping_ is already set.
bool SampleService::pause(int ms) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// A file that was found is cached for the service's lifetime, and later edits on disk are not
// seen. A missing file is not cached, so each call looks again. The read happens while mutex_ is
// held.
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

// Dumps compact JSON, replacing invalid UTF-8 instead of throwing. It puts the live origin in
// place of kSampleOriginMarker, so fixture URLs point back at this server.
std::string SampleService::json_text(const SampleJson& value, const ServiceRules& rules) const {
  std::string text = value.dump(-1, ' ', false, SampleJson::error_handler_t::replace);
  text = replace_every(std::move(text), kSampleOriginMarker, origin());
  return rules.escape_html_in_json ? escape_html_characters(std::move(text)) : text;
}

// Any exception thrown while answering becomes a plain-text 500 carrying its message.
void SampleService::serve(const httplib::Request& request, httplib::Response& response) {
  try {
    ServiceRules rules;
    {
      std::lock_guard lock(mutex_);
      // A long demo run keeps the newest half when the record fills up.
      if (requests_.size() >= kMaxRecordedRequests) {
        // At 100000 entries this erases the first 50000, and the new request becomes entry 50001.
        requests_.erase(requests_.begin(), requests_.begin() + kMaxRecordedRequests / 2);
      }
      requests_.push_back({request.method,
                           request.target,
                           request.path,
                           {request.headers.begin(), request.headers.end()}});
      rules = rules_;
    }
    // With no matching fault, the default Fault applies: no delay, and the answer comes from the
    // rules or route().
    const Fault fault =
        faults_.take(request.method, request.path, request.target).value_or(Fault{});
    // A delay cut short by stop() answers 503 without a body.
    if (fault.delay_ms > 0 && !pause(fault.delay_ms)) {
      response.status = 503;
      return;
    }
    // A body without a length has no place for ranges: such servers answer
    // 200 with the whole file (httplib answers the ranges left in the request).
    if (fault.kind == FaultKind::kChunked || fault.kind == FaultKind::kCloseDelimited)
      const_cast<httplib::Request&>(request).ranges.clear();
    SampleAnswer answer;
    switch (fault.kind) {
      case FaultKind::kRefuse: {
        SampleJson refusal = service_status(-412, "请求被拦截");
        refusal["data"] = nullptr;
        // An http_status of 0 in the fault means the usual 412.
        answer = {fault.http_status != 0 ? fault.http_status : 412, std::string(kSampleJsonType),
                  json_text(refusal, rules)};
        break;
      }
      case FaultKind::kServiceError:
        answer = {200, std::string(kSampleJsonType),
                  json_text(service_status(fault.code, fault.message), rules)};
        break;
      case FaultKind::kHttpStatus: {
        // An http_status of 0 means 404.
        const int status = fault.http_status != 0 ? fault.http_status : 404;
        answer = error_page_answer(status);
        break;
      }
      default:
        // The rules are consulted only for fault kinds that do not replace the answer. Cut,
        // stalled or chunked faults still go through rule_answer() and route().
        if (auto refused = rule_answer(request, rules)) {
          answer = std::move(*refused);
        } else {
          answer = route(request, rules);
        }
    }
    deliver(std::move(answer), fault, response);
  } catch (const std::exception& e) {
    response.status = 500;
    response.set_content(e.what(), "text/plain");
  }
}

std::optional<SampleAnswer> SampleService::rule_answer(const httplib::Request& request,
                                                       const ServiceRules& rules) {
  const std::string_view path = request.path;
  // The identity and login calls themselves are never held back.
  if (!path.starts_with("/x/") || path == "/x/web-interface/nav" ||
      path == "/x/frontend/finger/spi" || path.starts_with("/x/passport-login/")) {
    return std::nullopt;
  }
  const auto refusal = [&] {
    SampleJson refused = service_status(-412, "请求被拦截");
    refused["data"] = nullptr;
    return SampleAnswer{412, std::string(kSampleJsonType), json_text(refused, rules)};
  };
  if (rules.today_mode) {
    const std::string cookies = request.get_header_value("Cookie");
    // Only the first "buvid3=" counts. It must start the header or follow ' ' or ';', and have a
    // value. "a=1; buvid3=x" passes, while "buvid3=;" and "xbuvid3=1" are refused.
    const std::size_t at = cookies.find("buvid3=");
    const bool has_buvid = at != std::string::npos &&
                           (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') &&
                           at + 7 < cookies.size() && cookies[at + 7] != ';';
    // Of the User-Agent, only a value containing "MSIE" is refused here. A missing User-Agent
    // passes this check.
    const bool msie = request.get_header_value("User-Agent").find("MSIE") != std::string::npos;
    if (!has_buvid || msie)
      return refusal();
  }
  if (rules.refuse_always)
    return refusal();
  // The refusal counter and the call window share mutex_ with the rest of the service state.
  std::lock_guard lock(mutex_);
  if (refusals_left_ > 0) {
    --refusals_left_;
    return refusal();
  }
  // A sliding one-second window. With calls_per_second = 2, the third call within a second answers
  // -799. Over-limit calls are still pushed, so steady calls keep the window full.
  if (rules.calls_per_second > 0) {
    const auto now = std::chrono::steady_clock::now();
    while (!recent_calls_.empty() && now - recent_calls_.front() >= std::chrono::seconds(1))
      recent_calls_.pop_front();
    recent_calls_.push_back(now);
    if (recent_calls_.size() > static_cast<std::size_t>(rules.calls_per_second)) {
      return SampleAnswer{200, std::string(kSampleJsonType),
                          json_text(service_status(-799, "请求过于频繁，请稍后再试"), rules)};
    }
  }
  return std::nullopt;
}

// answer.headers are copied first, so a fault's body shaping never drops them.
void SampleService::deliver(SampleAnswer answer, const Fault& fault, httplib::Response& response) {
  // Left at -1 for 200, so that httplib answers a Range request with 206.
  if (answer.status != 200)
    response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  // A synthetic answer has no body bytes and only a declared size, which the writes below generate
  // on demand.
  const std::uint64_t size = answer.synthetic ? answer.synthetic_size : answer.body.size();
  // An empty answer, or a kEmptyBody fault, sends an empty body whatever the declared size was.
  if (fault.kind == FaultKind::kEmptyBody || size == 0) {
    response.set_content("", answer.content_type);
    return;
  }

  // A shared_ptr lets the provider lambdas, which httplib calls after deliver() returns, share one
  // body without copying it.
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
      // Each write is bounded by what is left, the fault's piece size and kWriteBlock. With
      // piece_bytes = 1000, a 2500-byte span goes out as 1000, 1000 and 500.
      const std::size_t n = std::min({length - done, piece, kWriteBlock});
      bool written = false;
      if (synthetic) {
        buffer.resize(n);
        // fill_synthetic receives the absolute offset in the content, so each range asks for the
        // bytes at its own place in the file.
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
            // Sends half of the requested span, optionally stalls, then fails. For a 1000-byte
            // answer without a range, 500 bytes arrive before the connection closes.
            if (write_span(offset, length / 2, sink) && stall)
              pause(stall_ms);
            return false;  // httplib closes the connection short of the announced length
          });
      break;
    }
    case FaultKind::kChunked:
    case FaultKind::kCloseDelimited: {
      // offset is the count of bytes already sent. The rest goes out in one call, and done() then
      // ends the body.
      auto provider = [write_span, total](std::size_t offset, httplib::DataSink& sink) {
        if (offset < total && !write_span(offset, total - offset, sink))
          return false;
        sink.done();
        return true;
      };
      if (fault.kind == FaultKind::kChunked) {
        response.set_chunked_content_provider(answer.content_type, provider);
      } else {
        // Without a length or chunking, the client can only find the end of the body when the
        // connection closes.
        response.set_header("Connection", "close");
        response.set_content_provider(answer.content_type, provider);
      }
      break;
    }
    default:
      // A normal sized answer. httplib passes the offset and length of each requested range to
      // write_span.
      response.set_content_provider(
          total, answer.content_type,
          [write_span](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return write_span(offset, length, sink);
          });
  }
}

}  // namespace pelmora
