// WebRequest on the HTTP transport, a client of its own per call.
#include "web/web_request.h"

#include <curl/curl.h>

#include <array>

#include "web/cookies.h"
#include "web/curl_failure.h"
#include "web/http_client.h"
#include "web/http_text.h"
#include "web/memory_sink.h"
#include "web/request_headers.h"

namespace pelmora {

namespace {

// Used when timeout_seconds is 0 or below and not -1.
constexpr long kDefaultPhaseLimitMs = 15000;
constexpr int kMaxRedirects = 10;

// Indexed by HttpMethod's value, so the order must match the enum from Get = 0 to Connect = 7.
constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// A field without a value keeps the transport's own of that name off the wire too.
std::string header_line(const HeaderField& field) {
  return field.value.empty() ? field.name + ":" : field.name + ": " + field.value;
}

void set_headers(HttpRequest& request, const WebRequestOptions& options) {
  for (const HeaderField& field : request_header_fields(options)) {
    // Proxy-Authorization, matched ignoring case, goes to proxy_header_lines. Every other field
    // goes to header_lines.
    std::vector<std::string>& lines = equals_ignore_case(field.name, "Proxy-Authorization")
                                          ? request.proxy_header_lines
                                          : request.header_lines;
    lines.push_back(header_line(field));
  }
}

void set_method_and_body(HttpRequest& request, const WebRequestOptions& options) {
  const HttpMethod method = http_method_from_number(options.method);
  request.method = http_method_name(method);
  // post_bytes wins whenever it is not empty; otherwise post_text is sent.
  const Bytes& body = options.post_bytes.empty() ? options.post_text : options.post_bytes;
  // HEAD never sends a body. POST and PUT always send one, even an empty one. Any other method
  // sends one only when it is not empty.
  if (method != HttpMethod::Head &&
      (method == HttpMethod::Post || method == HttpMethod::Put || !body.empty())) {
    request.body = body;
    request.send_body = true;
  }
}

void set_proxy(HttpRequest& request, const WebRequestOptions& options) {
  request.proxy.address = options.proxy;
  if (options.proxy.empty() || options.proxy_user.empty())
    return;
  // Flag 1 makes the credentials the proxy's own user and password. They are set only when both a
  // proxy and a proxy user are given.
  if (options.proxy_credential_flag == 1) {
    request.proxy.user = options.proxy_user;
    request.proxy.password = options.proxy_password;
  } else {
    // Any other flag: the credentials answer the server's challenge.
    request.credentials = {options.proxy_user, options.proxy_password, true};
  }
}

HttpRequest http_request_for(const WebRequestOptions& options) {
  HttpRequest request;
  request.url = options.url;
  set_method_and_body(request, options);
  set_headers(request, options);
  set_proxy(request, options);
  // With no_redirect the redirect answer itself is returned; otherwise at most kMaxRedirects
  // redirects are followed.
  request.redirects = options.no_redirect ? RedirectMode::kAnswer : RedirectMode::kFollowOrFail;
  request.max_redirects = kMaxRedirects;
  const long limit_ms = phase_limit_ms(options);
  if (limit_ms >= 0) {
    // Name resolution and connect fall under the connect limit; sending and
    // receiving end when no byte moved for the limit.
    request.limits.connect_ms = limit_ms;
    // Whole seconds, rounded up: 1500 ms gives 2 s, and 15000 ms gives 15 s.
    request.limits.stall_seconds = (limit_ms + 999) / 1000;
  }
  // max_body_bytes applies only without body_limit, because a body_limit cut must end as a
  // success.
  if (options.body_limit == 0)
    request.max_body_bytes = options.max_body_bytes;
  return request;
}

void fail(WebResponse& response, TransportFailure transport, int curl_code, std::string error) {
  response.body.clear();
  response.status = 0;
  response.returned_headers.clear();
  response.transport = transport;
  response.curl_code = curl_code;
  response.error = std::move(error);
}

void transfer(const WebRequestOptions& options, WebResponse& response) {
  HttpClient client;
  // The caller's cookie text is turned into the text to send before the transfer starts.
  if (response.cookies)
    *response.cookies = cookie_text_to_send(*response.cookies);
  MemorySink sink(options.body_limit);
  const HttpResult result = client.perform(http_request_for(options), sink);
  // Client setup failed. Status, body and headers keep their defaults: 0 and empty.
  if (result.step == HttpStep::kHandle) {
    // Nothing was sent: the caller's cookies stay as they were.
    response.cookies = options.cookies;
    response.transport = result.transport;
    response.curl_code = result.curl_code;
    response.error = result.message;
    return;
  }
  // A body cut at body_limit counts as received.
  if (!result.ok() && !(result.step == HttpStep::kWrite && sink.cut())) {
    fail(response, result.transport, result.curl_code, result.message);
  } else {
    response.status = sink.head().status;
    response.body = std::move(sink.body());
    for (const std::string& line : sink.head().header_lines) {
      if (!response.returned_headers.empty())
        response.returned_headers += "\r\n";
      response.returned_headers += line;
    }
  }
  // After fail() the headers are empty, so returned_cookies comes only from a received head.
  response.returned_cookies = response_cookies(response.returned_headers);
  if (options.auto_merge_cookies && response.cookies) {
    response.returned_cookies = merge_cookies(*response.cookies, response.returned_cookies);
  }
}

}  // namespace

HttpMethod http_method_from_number(int number) {
  // For example, -1 or 8 gives Get.
  if (number < 0 || number > static_cast<int>(HttpMethod::Connect))
    return HttpMethod::Get;
  return static_cast<HttpMethod>(number);
}

const char* http_method_name(HttpMethod method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

long phase_limit_ms(const WebRequestOptions& options) {
  // Precedence is the override first, then -1 for the client's own limits, then 15000 ms for 0 or
  // below, then seconds times 1000 (3 gives 3000).
  if (options.timeout_ms_override > 0)
    return options.timeout_ms_override;
  if (options.timeout_seconds == -1)
    return -1;
  if (options.timeout_seconds <= 0)
    return kDefaultPhaseLimitMs;
  return static_cast<long>(options.timeout_seconds) * 1000;
}

WebResponse web_request(const WebRequestOptions& options) {
  WebResponse response;
  response.cookies = options.cookies;
  try {
    transfer(options, response);
  } catch (...) {
    fail(response, transport_failure_of(CURLE_OUT_OF_MEMORY), CURLE_OUT_OF_MEMORY,
         "request failed inside the client");
  }
  return response;
}

std::string decode_utf8_body(std::string_view bytes) {
  if (bytes.empty())
    return {};
  return text_from_utf8(bytes);
}

}  // namespace pelmora
