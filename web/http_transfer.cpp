/*
 * Sets up a libcurl easy handle for an HttpRequest, reads each answer's head line by line in
 * static callbacks, and either follows a redirect by rewriting the request and setting the handle
 * up again, or hands the final head and body to the sink. attach clears the per-answer state, the
 * callbacks record the first reason to stop, and finish turns that record and libcurl's code into
 * an HttpResult or starts the next hop. redirects_ is the only answer state kept across hops, so
 * max_redirects counts the whole chain.
 */
#include "web/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "web/http_headers.h"
#include "web/http_text.h"
#include "web/redirect_target.h"
#include "web/url_origin.h"

namespace pelmora {

namespace {

// Case-blind on the name part, so "user-agent: x" counts as naming User-Agent.
bool names_header(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return equals_ignore_case(header_name(line), name);
  });
}

// The first Content-Length as a number; a value too large to hold gives the
// largest, so that it is above any cap. Nothing when missing or not a number.
std::optional<std::uint64_t> announced_length(const ResponseHead& head) {
  if (!head.has_header("Content-Length"))
    return std::nullopt;
  const std::string digits = head.header("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  // Tested before the other errors: on overflow `length` is left unchanged, so the largest value
  // is returned to exceed any max_body_bytes.
  if (error == std::errc::result_out_of_range)
    return std::numeric_limits<std::uint64_t>::max();
  // A partly read value such as "12abc", or one with a leading sign, gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return length;
}

// Sets options until one is refused; the step and code of that one stay.
struct Setter {
  CURL* handle;
  HttpStep failed = HttpStep::kNone;
  CURLcode code = CURLE_OK;

  template <typename Value>
  void set(HttpStep step, CURLoption option, Value value) {
    // After the first refusal later calls are skipped, so a refused CURLOPT_URL leaves kAddress
    // and its code even though header options follow.
    if (failed != HttpStep::kNone)
      return;
    code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
      failed = step;
  }
};

}  // namespace

HttpTransfer::HttpTransfer(HttpRequest request, BodySink& sink)
    : request_(std::move(request)), sink_(sink) {}

// Rebuilt on each attach because a followed redirect may have removed origin-only lines, cookies
// or Content-Type. Wire order: User-Agent, Referer, the caller's lines, Cookie, then the empty
// "Name:" entries.
bool HttpTransfer::build_header_lists() {
  server_headers_.reset();
  proxy_headers_.reset();
  const std::vector<std::string>& lines = request_.header_lines;
  bool ok = true;
  const auto add = [&ok](CurlHeaderList& list, const std::string& line) {
    // Once an append fails, ok stays false and the later appends are skipped.
    ok = ok && append_header_line(list, line);
  };
  if (!request_.user_agent.empty() && !names_header(lines, "User-Agent"))
    add(server_headers_, "User-Agent: " + request_.user_agent);
  if (!request_.referer.empty() && !names_header(lines, "Referer"))
    add(server_headers_, "Referer: " + request_.referer);
  for (const std::string& line : lines) add(server_headers_, line);
  // As a header line rather than libcurl's cookie engine: the line is the
  // caller's, and dropped like the others when a redirect leaves the origin.
  if (!request_.cookies.empty() && !names_header(lines, "Cookie"))
    add(server_headers_, "Cookie: " + request_.cookies);
  // Headers libcurl would add on its own; the wire carries only the caller's
  // (and Host, Content-Length, and what credentials and ranges need).
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!names_header(lines, name))
      add(server_headers_, std::string(name) + ":");
  }
  for (const std::string& line : request_.proxy_header_lines) add(proxy_headers_, line);
  if (!names_header(request_.proxy_header_lines, "Proxy-Connection"))
    add(proxy_headers_, "Proxy-Connection:");
  return ok;
}

bool HttpTransfer::set_options(CURL* handle) {
  Setter s{handle};
  s.set(HttpStep::kHandle, CURLOPT_NOSIGNAL, 1L);
  s.set(HttpStep::kHandle, CURLOPT_ERRORBUFFER, error_.data());
  s.set(HttpStep::kHandle, CURLOPT_HEADERFUNCTION, &HttpTransfer::header_callback);
  // Every callback gets this, so the transfer must keep its address while the handle is in use.
  s.set(HttpStep::kHandle, CURLOPT_HEADERDATA, this);
  s.set(HttpStep::kHandle, CURLOPT_WRITEFUNCTION, &HttpTransfer::body_callback);
  s.set(HttpStep::kHandle, CURLOPT_WRITEDATA, this);
  if (request_.abort != nullptr) {
    // libcurl calls it at least once a second, also while nothing arrives.
    s.set(HttpStep::kHandle, CURLOPT_NOPROGRESS, 0L);
    s.set(HttpStep::kHandle, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::progress_callback);
    s.set(HttpStep::kHandle, CURLOPT_XFERINFODATA, this);
  }
  if (request_.receive_buffer_bytes > 0)
    s.set(HttpStep::kHandle, CURLOPT_BUFFERSIZE, request_.receive_buffer_bytes);

  // An empty proxy also keeps libcurl away from the *_proxy environment
  // variables, and an empty exception list from NO_PROXY/no_proxy, which
  // libcurl reads unless told: no variable changes where a request goes.
  s.set(HttpStep::kProxy, CURLOPT_PROXY, request_.proxy.address.c_str());
  s.set(HttpStep::kProxy, CURLOPT_NOPROXY, "");

  // The address may come from a service answer: never let it name a local file.
  s.set(HttpStep::kAddress, CURLOPT_PROTOCOLS_STR, "http,https");
  s.set(HttpStep::kAddress, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  s.set(HttpStep::kAddress, CURLOPT_URL, request_.url.c_str());
  // Capitalised names and the header order only mean something on HTTP/1.1.
  s.set(HttpStep::kAddress, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // HEAD uses NOBODY so that no body is awaited; a body set on a HEAD request is not sent.
  if (request_.method == "HEAD") {
    s.set(HttpStep::kAddress, CURLOPT_NOBODY, 1L);
  } else if (request_.send_body) {
    s.set(HttpStep::kAddress, CURLOPT_POSTFIELDSIZE_LARGE,
          static_cast<curl_off_t>(request_.body.size()));
    // The size is set first, so an empty or binary body is sent with exactly that length rather
    // than measured as a C string.
    s.set(HttpStep::kAddress, CURLOPT_POSTFIELDS, request_.body.data());
    if (request_.method != "POST")
      s.set(HttpStep::kAddress, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  } else if (request_.method != "GET") {
    s.set(HttpStep::kAddress, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  }

  const HttpLimits& limits = request_.limits;
  if (limits.connect_ms > 0)
    s.set(HttpStep::kLimits, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
  if (limits.stall_seconds > 0) {
    // With stall_seconds 30, a transfer averaging under one byte per second for 30 seconds ends.
    s.set(HttpStep::kLimits, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s.set(HttpStep::kLimits, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  }

  const HttpCredentials& credentials = request_.credentials;
  if (!credentials.user.empty()) {
    s.set(HttpStep::kCredentials, CURLOPT_USERNAME, credentials.user.c_str());
    s.set(HttpStep::kCredentials, CURLOPT_PASSWORD, credentials.password.c_str());
    s.set(HttpStep::kCredentials, CURLOPT_HTTPAUTH,
          static_cast<long>(credentials.any_scheme ? CURLAUTH_ANY : CURLAUTH_BASIC));
  }
  const HttpProxy& proxy = request_.proxy;
  // Proxy credentials go only with a proxy address; with none, the proxy user is ignored.
  if (!proxy.address.empty() && !proxy.user.empty()) {
    s.set(HttpStep::kCredentials, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    s.set(HttpStep::kCredentials, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    s.set(HttpStep::kCredentials, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }

  // Redirects are followed here, so that the origin-only lines stay behind.
  s.set(HttpStep::kRedirect, CURLOPT_FOLLOWLOCATION, 0L);

  s.set(HttpStep::kHeaders, CURLOPT_HTTPHEADER, server_headers_.get());
  s.set(HttpStep::kHeaders, CURLOPT_PROXYHEADER, proxy_headers_.get());
  // SEPARATE keeps the server lines off the proxy and the proxy lines off the server.
  s.set(HttpStep::kHeaders, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  s.set(HttpStep::kHeaders, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (s.failed == HttpStep::kNone)
    return true;
  // Reset so the handle keeps no partly applied options pointing into this transfer.
  curl_easy_reset(handle);
  end_with(s.failed, s.code, {});
  return false;
}

bool HttpTransfer::attach(CURL* handle) {
  // Reset comes first, so the handle holds no pointers into the header lists rebuilt below;
  // redirects_ is not cleared, so it counts across hops.
  curl_easy_reset(handle);
  head_ = {};
  announced_.reset();
  in_head_ = false;
  head_delivered_ = false;
  following_ = false;
  next_url_.clear();
  body_bytes_ = 0;
  stopped_ = HttpStep::kNone;
  stop_code_ = CURLE_OK;
  stop_message_.clear();
  // An empty buffer makes end_with fall back to curl_easy_strerror.
  error_[0] = '\0';
  if (!build_header_lists()) {
    end_with(HttpStep::kHeaders, CURLE_OUT_OF_MEMORY, {});
    return false;
  }
  return set_options(handle);
}

bool HttpTransfer::finish(CURL* handle, CURLcode code) {
  // CURLE_OK with following_ set means on_head_end took a Location; on_body dropped the redirect's
  // body.
  if (code == CURLE_OK && following_) {
    ++redirects_;
    go_on_to_redirect_target();
    // attach's answer: true when the handle is ready for the next hop, false with result_ set when
    // setting it up failed.
    return attach(handle);
  }
  if (code == CURLE_OK) {
    end_with(HttpStep::kNone, CURLE_OK, {});
  } else if (stopped_ != HttpStep::kNone) {
    end_with(stopped_, stop_code_, std::move(stop_message_), end_facts(handle));
  } else {
    end_with(failed_step(handle, code), code, {}, end_facts(handle));
  }
  return false;
}

CurlEndFacts HttpTransfer::end_facts(CURL* handle) const {
  CurlEndFacts facts;
  facts.head_arrived = head_delivered_;
  curl_off_t connected = 0;
  // CONNECT_TIME_T stays 0 when no connection was made.
  if (curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK)
    facts.connected = connected > 0;
  long os_errno = 0;
  if (curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK)
    facts.os_errno = static_cast<int>(os_errno);
  return facts;
}

void HttpTransfer::end_with(HttpStep step, CURLcode code, std::string message,
                            const CurlEndFacts& facts) {
  result_.step = step;
  // Status only for a head handed to the sink; a redirect's or an interim head leaves 0.
  result_.status = head_delivered_ ? head_.status : 0;
  result_.transport = transport_failure_of(code, facts);
  result_.curl_code = static_cast<int>(code);
  if (step == HttpStep::kNone) {
    result_.message.clear();
  } else if (!message.empty()) {
    result_.message = std::move(message);
  } else {
    result_.message = error_[0] != '\0' ? error_.data() : curl_easy_strerror(code);
  }
}

HttpStep HttpTransfer::failed_step(CURL* handle, CURLcode code) const {
  // Once the head went to the sink, any failure is a broken body, whatever the code.
  if (head_delivered_)
    return HttpStep::kBody;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpStep::kConnect;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpStep::kAddress;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
      // A timeout with connect time 0 hit while connecting; with a connect time, no head arrived
      // in time.
      return connected == 0 ? HttpStep::kConnect : HttpStep::kReceive;
    }
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_OUT_OF_MEMORY:
      return HttpStep::kSend;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpStep::kRedirect;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpStep::kAborted;
    default:
      return HttpStep::kReceive;
  }
}

void HttpTransfer::go_on_to_redirect_target() {
  const std::string origin = url_origin(request_.url);
  // An empty origin never matches. The lines, cookies and credentials go from request_ itself, so
  // later hops stay without them even back on the first origin.
  if (origin.empty() || origin != url_origin(next_url_)) {
    std::erase_if(request_.header_lines,
                  [](const std::string& line) { return is_origin_only_header(line); });
    request_.cookies.clear();
    request_.credentials = {};
  }
  // As browsers do: a 303, and a 301 or 302 after a POST, go on with a GET.
  const int status = head_.status;
  // POST answered 302 goes on as GET without body or Content-Type; PUT answered 302 stays PUT with
  // its body; HEAD stays HEAD even after 303.
  const bool to_get =
      request_.method != "HEAD" &&
      (status == 303 || ((status == 301 || status == 302) && request_.method == "POST"));
  if (to_get) {
    request_.method = "GET";
    request_.send_body = false;
    request_.body.clear();
    std::erase_if(request_.header_lines, [](const std::string& line) {
      return equals_ignore_case(header_name(line), "Content-Type");
    });
  }
  request_.url = std::move(next_url_);
  next_url_.clear();
}

std::size_t HttpTransfer::header_callback(char* data, std::size_t size, std::size_t count,
                                          void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  // Line endings stripped, so the blank line ending a head arrives as an empty view.
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Nothing may unwind through libcurl.
  try {
    // Returning less than size * count makes libcurl end the transfer with a write error.
    return transfer->on_header_line(line) ? size * count : 0;
  } catch (...) {
    transfer->stop(HttpStep::kWrite, CURLE_OUT_OF_MEMORY);
    return 0;
  }
}

std::size_t HttpTransfer::body_callback(char* data, std::size_t size, std::size_t count,
                                        void* self) {
  return static_cast<HttpTransfer*>(self)->on_body(data, size * count);
}

int HttpTransfer::progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  if (!transfer->aborted())
    return 0;
  transfer->stop(HttpStep::kAborted, CURLE_ABORTED_BY_CALLBACK, "stopped");
  return 1;
}

// Every status line (a redirect, an interim 1xx) starts a head afresh; lines
// after a head's end and before the next status line are trailers.
bool HttpTransfer::on_header_line(std::string_view line) {
  // Case-blind on the first five characters, so "HTTP/1.1 200 OK" and "http/1.1 200 OK" both start
  // a head.
  if (line.size() >= 5 && equals_ignore_case(line.substr(0, 5), "HTTP/")) {
    head_ = {};
    head_.status_line = line;
    head_.status = status_of_line(line);
    in_head_ = true;
    return true;
  }
  // Lines before any status line, and trailers after the final head, are taken and ignored.
  if (!in_head_)
    return true;
  if (!line.empty()) {
    head_.header_lines.emplace_back(line);
    return true;
  }
  in_head_ = false;
  // A 100 Continue head ends with its own blank line; the next status line starts the real head.
  if (head_.status >= 100 && head_.status < 200)
    return true;  // the real head follows
  return on_head_end();
}

bool HttpTransfer::on_head_end() {
  announced_ = announced_length(head_);
  // content_length only without Transfer-Encoding and when it fits int64_t; a saturated value
  // lives on in announced_ for the cap alone.
  if (announced_ && !head_.has_header("Transfer-Encoding") &&
      *announced_ <= static_cast<std::uint64_t>(std::numeric_limits<int64_t>::max())) {
    head_.content_length = static_cast<int64_t>(*announced_);
  }
  const std::string location =
      is_followed_redirect(head_.status) ? head_.header("Location") : std::string();
  if (request_.redirects != RedirectMode::kAnswer && !location.empty()) {
    CURLcode refusal = CURLE_TOO_MANY_REDIRECTS;
    std::string why = "more than " + std::to_string(request_.max_redirects) + " redirects";
    // redirects_ counts hops already followed: with max_redirects 10 the 11th redirect is refused
    // with CURLE_TOO_MANY_REDIRECTS.
    if (redirects_ < request_.max_redirects) {
      RedirectTarget target = redirect_target(request_.url, location);
      if (!target.url.empty()) {
        following_ = true;
        next_url_ = std::move(target.url);
        return true;
      }
      refusal = target.other_protocol ? CURLE_UNSUPPORTED_PROTOCOL : CURLE_URL_MALFORMAT;
      why = target.other_protocol ? "redirect to a protocol other than http and https"
                                  : "redirect to an unreadable address";
    }
    // With kFollowOrAnswer a refused redirect falls through and goes to the sink as the final
    // answer.
    if (request_.redirects == RedirectMode::kFollowOrFail) {
      stop(HttpStep::kRedirect, refusal, std::move(why));
      return false;
    }
  }
  head_delivered_ = true;
  bool accepted = false;
  try {
    accepted = sink_.on_head(head_);
  } catch (...) {
  }
  if (!accepted)
    stop(HttpStep::kWrite, CURLE_WRITE_ERROR, "the answer was refused");
  return accepted;
}

std::size_t HttpTransfer::on_body(const char* data, std::size_t size) {
  if (aborted()) {
    stop(HttpStep::kAborted, CURLE_ABORTED_BY_CALLBACK, "stopped");
    return 0;
  }
  // Before the head is delivered, body bytes belong to a redirect being followed; they are counted
  // as taken so that libcurl goes on.
  if (!head_delivered_)
    return size;  // a followed redirect's body
  // Tested before counting and handing on, so the sink never gets bytes beyond the cap.
  if (request_.max_body_bytes > 0 && over_cap(size)) {
    stop(HttpStep::kBodyCap, CURLE_FILESIZE_EXCEEDED,
         "body larger than " + std::to_string(request_.max_body_bytes) + " bytes");
    return 0;  // ends the transfer before more arrives
  }
  body_bytes_ += size;
  bool accepted = false;
  try {
    accepted = sink_.on_data(data, size);
  } catch (...) {
  }
  if (accepted)
    return size;
  stop(HttpStep::kWrite, CURLE_WRITE_ERROR);
  return 0;
}

bool HttpTransfer::over_cap(std::size_t size) const {
  const std::size_t cap = request_.max_body_bytes;
  // The announced length is checked with the first piece only: a HEAD answer
  // or an empty body announces what never comes.
  if (body_bytes_ == 0 && announced_ && *announced_ > cap)
    return true;
  // body_bytes_ grows only by pieces that passed this test, so it stays at most cap; cap 100 with
  // 90 taken refuses a 20-byte piece, since 20 > 10.
  return size > cap - body_bytes_;
}

bool HttpTransfer::aborted() const {
  // Relaxed: the flag carries no data to synchronise, only a request to stop.
  return request_.abort != nullptr && request_.abort->load(std::memory_order_relaxed);
}

void HttpTransfer::stop(HttpStep step, CURLcode code, std::string message) {
  // The first reason wins: an abort seen in on_body is not replaced by a later write error.
  if (stopped_ != HttpStep::kNone)
    return;
  stopped_ = step;
  stop_code_ = code;
  stop_message_ = std::move(message);
}

}  // namespace pelmora
