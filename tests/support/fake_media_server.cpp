/*
 * Runs a cpp-httplib server on a loopback port in a background thread, routing persons listings
 * and image uploads to their handlers and every other GET, POST, PUT or DELETE to a 404 that is
 * still recorded. One mutex guards the person list, stored images, recorded requests, forced
 * upload status and the hold and stop flags, and the condition variable changed_ wakes both
 * wait_for_requests and persons answers waiting on a hold. Each handler checks the key in the ways
 * the chosen shape accepts, answers with that shape's JSON layout or upload status, and records
 * the request before any hold wait. Tests add persons first, then read requests() and
 * primary_image() after the client has run.
 */
#include "tests/support/fake_media_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "web/utf8.h"

namespace pelmora::test {

namespace {

// Written into every persons item in both shapes.
constexpr std::string_view kServerId = "6c5f0c2a4b1e4d7f9a3e8b2d1c0f5e7a";

// Each byte goes through unsigned char first because std::tolower needs a value representable as
// unsigned char; the result is used for letter-case-free header name comparisons.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// As System.Text.Json writes strings by default: every non-ASCII character and
// the HTML-sensitive ones as \uXXXX with capital hex digits.
std::string jellyfin_string(std::string_view text) {
  std::string out = "\"";
  auto escape_unit = [&out](unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", unit);
    out += buffer;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Reads the code point at pos and moves pos past it, which is what advances the loop.
    const char32_t c = next_code_point(text, pos);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F &&
               std::string_view("\"&'<>+`").find(static_cast<char>(c)) == std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c > 0xFFFF) {
      const unsigned v = static_cast<unsigned>(c) - 0x10000;
      escape_unit(0xD800 + (v >> 10));
      escape_unit(0xDC00 + (v & 0x3FF));
    } else {
      escape_unit(static_cast<unsigned>(c));
    }
  }
  return out + "\"";
}

// Whitespace is skipped as .NET's decoder does; anything else off the
// alphabet, or a wrong length or padding, fails.
bool base64_decode(std::string_view text, std::string& out) {
  // Drops whitespace, then decodes each group of four characters into a 24-bit value and emits
  // three bytes minus one per '='; empty input, or input that is only whitespace, decodes to an
  // empty string and succeeds.
  std::string clean;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      clean += c;
  }
  if (clean.size() % 4 != 0)
    return false;
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.clear();
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    unsigned group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = clean[i + k];
      if (c == '=') {
        // '=' is accepted only in the last group and only in its third or fourth place, and no
        // alphabet character may follow it, so "A=B=" and "AB=C" both fail.
        if (i + 4 != clean.size() || k < 2)
          return false;
        ++padding;
        group <<= 6;
        continue;
      }
      const std::size_t value = kAlphabet.find(c);
      if (value == std::string_view::npos || padding > 0)
        return false;
      group = (group << 6) | static_cast<unsigned>(value);
    }
    // For "TWE=" the sextets 19, 22 and 4 plus one padded place give 0x4D6100, so the bytes 0x4D
    // and 0x61 are emitted and the zero third byte is dropped.
    out += static_cast<char>((group >> 16) & 0xFF);
    if (padding < 2)
      out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1)
      out += static_cast<char>(group & 0xFF);
  }
  return true;
}

// The Token="..." parameter of a MediaBrowser (or Emby) authorization value.
std::string token_of(const std::string& value) {
  // The value must start with the scheme in any letter case; the Token parameter is then looked
  // for anywhere in the rest when it begins the rest or follows whitespace or a comma, and its
  // quoted contents are returned, so `MediaBrowser Client="x", Token="KEY"` gives "KEY" and
  // anything else gives "".
  static const std::regex kScheme(R"(^\s*(MediaBrowser|Emby)\s+(.*)$)", std::regex::icase);
  static const std::regex kToken(R"((?:^|[\s,])Token\s*=\s*"([^"]*)\")", std::regex::icase);
  std::smatch scheme;
  if (!std::regex_match(value, scheme, kScheme))
    return {};
  const std::string params = scheme[2].str();
  std::smatch token;
  return std::regex_search(params, token, kToken) ? token[1].str() : std::string();
}

bool jellyfin_maps_image_type(const std::string& content_type) {
  // Parameters after ';' are dropped and the rest is lowercased, so "IMAGE/PNG; q=1" matches while
  // "image/jpg" does not.
  const std::string type = lower(content_type.substr(0, content_type.find(';')));
  static const char* const kKnown[] = {"image/jpeg", "image/png",    "image/gif",
                                       "image/webp", "image/bmp",    "image/svg+xml",
                                       "image/tiff", "image/x-icon", "image/avif"};
  return std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const char* known) { return type == known; });
}

bool known_image_type(const std::string& type) {
  // Compared case-sensitively, so "primary" is not accepted.
  static const char* const kTypes[] = {"Primary", "Art",     "Backdrop", "Banner",     "Logo",
                                       "Thumb",   "Disc",    "Box",      "Screenshot", "Menu",
                                       "Chapter", "BoxRear", "Profile"};
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](const char* known) { return type == known; });
}

}  // namespace

std::string MediaRequest::header(std::string_view name) const {
  // Returns the first matching field, and "" both when the header is absent and when its value is
  // empty; has_header tells those two apart.
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name))
      return value;
  }
  return {};
}

bool MediaRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& field) { return lower(field.first) == lower(name); });
}

FakeMediaServer::FakeMediaServer(MediaServerShape shape, std::string api_key)
    : shape_(shape), api_key_(std::move(api_key)), server_(std::make_unique<httplib::Server>()) {
  const bool emby = shape_ == MediaServerShape::kEmby;
  // The optional non-capturing group lets Emby answer with or without "/emby" while leaving the
  // item id and image type as matches 1 and 2 in answer_upload.
  const std::string prefix = emby ? "(?:/emby)?" : "";
  server_->Get(prefix + "/Persons",
               [this](const httplib::Request& request, httplib::Response& response) {
                 answer_persons(request, response);
               });
  server_->Post(prefix + "/Items/([^/]+)/Images/([^/]+)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  answer_upload(request, response);
                });
  auto not_found = [this](const httplib::Request& request, httplib::Response& response) {
    response.status = 404;
    record(request, 404);
  };
  // Registered after the specific routes, which cpp-httplib tries first in order of registration,
  // so only unmatched requests reach the 404.
  server_->Get(".*", not_found);
  server_->Post(".*", not_found);
  server_->Put(".*", not_found);
  server_->Delete(".*", not_found);

  // Binding here, before the thread starts, makes port_ and origin() usable as soon as the
  // constructor returns; connections made before listen_after_bind runs wait in the backlog.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "FakeMediaServer: no loopback port\n");
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeMediaServer::~FakeMediaServer() {
  stop();
}

// stopping_ is set and announced before server_->stop() so a persons answer waiting on a hold
// returns; otherwise its handler thread would keep the server and the join from finishing. A
// second call, as from the destructor after an explicit stop, finds the thread already joined.
void FakeMediaServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable())
    thread_.join();
}

std::string FakeMediaServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeMediaServer::add_person(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1, so Emby ids run 4107, 4114, 4121 and so on; Jellyfin ids are four 8-digit
  // lowercase hex fields, each built from the number.
  const int number = ++next_number_;
  std::string id;
  if (shape_ == MediaServerShape::kEmby) {
    id = std::to_string(4100 + number * 7);
  } else {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x%08x%08x%08x", 0x5e1f0000u + number,
                  0x9ab3c4d5u ^ static_cast<unsigned>(number * 2654435761u), 0x7c2e41f0u,
                  0x0d3b9a62u + static_cast<unsigned>(number));
    id = buffer;
  }
  // List order is the order persons are paged and listed in.
  persons_.push_back({name, id});
  return id;
}

void FakeMediaServer::set_upload_status(int status) {
  std::lock_guard lock(mutex_);
  upload_status_ = status;
}

void FakeMediaServer::hold_persons() {
  std::lock_guard lock(mutex_);
  // Only affects persons answers that reach their wait after this call.
  held_ = true;
}

void FakeMediaServer::release_persons() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

std::vector<MediaRequest> FakeMediaServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<MediaRequest> FakeMediaServer::requests_to(std::string_view part) const {
  std::vector<MediaRequest> found;
  // Iterates a locked copy, so requests arriving meanwhile are not seen; matching is by substring
  // of the path without its query.
  for (MediaRequest& request : requests()) {
    if (request.path.find(part) != std::string::npos)
      found.push_back(std::move(request));
  }
  return found;
}

bool FakeMediaServer::wait_for_requests(std::size_t count, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // count is compared with every request recorded since construction, including 404s and 401s, not
  // only those made after the call.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return requests_.size() >= count; });
}

std::string FakeMediaServer::primary_image(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(id);
  // Holds the decoded bytes of the last successful upload for that id, whatever image type it was
  // sent as.
  return it == images_.end() ? std::string() : it->second;
}

void FakeMediaServer::record(const httplib::Request& request, int status) {
  MediaRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.target = request.target;
  // Headers are copied in httplib's order, which keeps repeated names.
  for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
  recorded.body = request.body;
  recorded.status = status;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(recorded));
  }
  // Notified after the lock is released, waking both wait_for_requests and any held persons answer
  // to recheck.
  changed_.notify_all();
}

bool FakeMediaServer::authorised(const httplib::Request& request) const {
  // An empty key authorises nothing, so a missing Token or header, both of which read as "", can
  // never match.
  if (api_key_.empty())
    return false;
  if (token_of(request.get_header_value("Authorization")) == api_key_)
    return true;
  // Jellyfin accepts only the Authorization header; Emby goes on to the X-Emby-Token header, the
  // api_key query parameter and the X-Emby-Authorization header.
  if (shape_ == MediaServerShape::kJellyfin)
    return false;
  return request.get_header_value("X-Emby-Token") == api_key_ ||
         request.get_param_value("api_key") == api_key_ ||
         token_of(request.get_header_value("X-Emby-Authorization")) == api_key_;
}

std::string FakeMediaServer::persons_json(const std::vector<Person>& persons,
                                          std::size_t total) const {
  if (shape_ == MediaServerShape::kEmby) {
    // ordered_json keeps keys in insertion order, so items serialise as Name, ServerId, Id, Type,
    // ImageTags, BackdropImageTags.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const Person& person : persons) {
      nlohmann::ordered_json item;
      item["Name"] = person.name;
      item["ServerId"] = kServerId;
      item["Id"] = person.id;
      item["Type"] = "Person";
      item["ImageTags"] = nlohmann::ordered_json::object();
      item["BackdropImageTags"] = nlohmann::ordered_json::array();
      items.push_back(std::move(item));
    }
    nlohmann::ordered_json answer;
    answer["Items"] = std::move(items);
    answer["TotalRecordCount"] = total;
    // Compact output with ensure_ascii off keeps names as raw UTF-8, and the replace handler
    // writes invalid UTF-8 as U+FFFD instead of throwing.
    return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  // Built by hand to control key order and the escaping done by jellyfin_string; the total
  // argument is not used on this path.
  std::string json = "{\"Items\":[";
  for (std::size_t i = 0; i < persons.size(); ++i) {
    if (i > 0)
      json += ",";
    json += "{\"Name\":" + jellyfin_string(persons[i].name) + ",\"ServerId\":\"" +
            std::string(kServerId) + "\",\"Id\":\"" + persons[i].id +
            "\",\"ChannelId\":null,\"Type\":\"Person\",\"ImageTags\":{},"
            "\"BackdropImageTags\":[],\"ImageBlurHashes\":{},\"LocationType\":\"FileSystem\","
            "\"MediaType\":\"Unknown\"}";
  }
  // Jellyfin counts what it returns and always starts at 0.
  return json + "],\"TotalRecordCount\":" + std::to_string(persons.size()) + ",\"StartIndex\":0}";
}

void FakeMediaServer::answer_persons(const httplib::Request& request, httplib::Response& response) {
  if (!authorised(request)) {
    response.status = 401;
    record(request, 401);
    return;
  }
  std::vector<Person> page;
  std::size_t total = 0;
  {
    std::lock_guard lock(mutex_);
    total = persons_.size();
    std::size_t limit = persons_.size();
    // atoi gives 0 for non-numeric text and negatives are raised to 0, so Limit=abc or Limit=-3
    // returns an empty page; without Limit the whole list is returned.
    if (request.has_param("Limit"))
      limit = static_cast<std::size_t>(
          std::max(0, std::atoi(request.get_param_value("Limit").c_str())));
    int start = 0;
    // With 5 persons and StartIndex=2&Limit=2, Emby returns persons 3 and 4 with TotalRecordCount
    // 5, while Jellyfin returns persons 1 and 2 with TotalRecordCount 2; a start past the end
    // gives an empty page.
    if (shape_ == MediaServerShape::kEmby && request.has_param("StartIndex"))
      start = std::max(0, std::atoi(request.get_param_value("StartIndex").c_str()));
    for (std::size_t i = static_cast<std::size_t>(start);
         i < persons_.size() && page.size() < limit; ++i) {
      page.push_back(persons_[i]);
    }
  }
  response.status = 200;
  // The page is copied under the lock and serialised outside it.
  response.set_content(persons_json(page, total), "application/json; charset=utf-8");
  record(request, 200);
  std::unique_lock lock(mutex_);
  // httplib sends the response only after this handler returns, so while held the client waits for
  // an answer to a request that is already recorded.
  changed_.wait(lock, [this] { return !held_ || stopping_; });
}

void FakeMediaServer::answer_upload(const httplib::Request& request, httplib::Response& response) {
  // Matches 1 and 2 are the item id and image type captured by the upload route in both shapes.
  const std::string id = request.matches[1].str();
  const std::string type = request.matches[2].str();
  auto finish = [&](int status) {
    response.status = status;
    record(request, status);
  };
  if (!authorised(request))
    return finish(401);
  int forced = 0;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    forced = upload_status_;
    known = std::any_of(persons_.begin(), persons_.end(),
                        [&](const Person& person) { return person.id == id; });
  }
  // Checks run in this order: key (401), forced status, image type (400), person id (404),
  // Jellyfin content type (400), Base64 body (500), so a bad type on an unknown id gives 400; any
  // non-success leaves images_ unchanged.
  if (forced != 0)
    return finish(forced);
  if (!known_image_type(type))
    return finish(400);
  if (!known)
    return finish(404);
  if (shape_ == MediaServerShape::kJellyfin &&
      !jellyfin_maps_image_type(request.get_header_value("Content-Type"))) {
    return finish(400);
  }
  std::string image;
  if (!base64_decode(request.body, image))
    return finish(500);
  {
    std::lock_guard lock(mutex_);
    // A later upload for the same id replaces the stored bytes.
    images_[id] = std::move(image);
  }
  finish(shape_ == MediaServerShape::kEmby ? 200 : 204);
}

}  // namespace pelmora::test
