// The one HTTP operation for calls to the video service, on the HTTP
// transport (HttpClient): http and https only, redirects too, at most ten of
// them. Synchronous on the calling thread; any thread may call it (call
// global_http_init once before starting threads). Transport failures give an
// empty body, status 0 and empty returned_headers, never an exception; HTTP
// error statuses come back as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/encoding.h"
#include "web/http_global.h"
#include "web/transport_failure.h"

namespace pelmora {

enum class HttpMethod { Get = 0, Post, Head, Put, Options, Delete, Trace, Connect };

// Method number as the callers pass it; values outside 0..7 are GET.
HttpMethod http_method_from_number(int number);
const char* http_method_name(HttpMethod method);

struct WebRequestOptions {
  std::string url;
  int method = 0;
  std::string post_text;
  std::optional<std::string> cookies;  // given: sent, and merged into the result
  std::string headers;                 // extra lines, CR LF separated
  bool no_redirect = false;
  Bytes post_bytes;  // sent instead of post_text when not empty
  std::string proxy;
  int timeout_seconds = 0;  // -1 client's own limits; <=0 15 s per phase; else seconds
  std::string proxy_user;
  std::string proxy_password;
  int proxy_credential_flag = 1;
  bool auto_merge_cookies = true;
  bool add_default_headers = true;
  bool normalise_header_names = true;
  // Phase limit in milliseconds overriding timeout_seconds (tests use short ones).
  // curl's stall check counts whole seconds, so a stall ends after it rounded up.
  int timeout_ms_override = 0;
  // > 0: the transfer ends once this many body bytes arrived; the response
  // counts as received (status and headers as sent, body cut there).
  std::size_t body_limit = 0;
  // > 0 (and no body_limit): a body above this many bytes fails the request
  // (CURLE_FILESIZE_EXCEEDED), an announced Content-Length above it as soon
  // as the body starts.
  std::size_t max_body_bytes = 0;
};

struct WebResponse {
  Bytes body;
  int status = 0;
  // Header lines of the final response (after redirects), CR LF separated,
  // without the status line and without a CR LF at the end.
  std::string returned_headers;
  std::string returned_cookies;
  std::optional<std::string> cookies;                    // the caller's cookies after the merge
  TransportFailure transport = TransportFailure::kNone;  // kNone when the transfer itself worked
  int curl_code = 0;                                     // libcurl's code of it, for web/ only
  std::string error;                                     // transport error text, empty on success
};

WebResponse web_request(const WebRequestOptions& options);

// The header lines sent for these options besides Host and Content-Length
// (defaults, normalisation, the "Connection: keep-alive" rule, Cookie,
// Proxy-Authorization), "Name: value" lines in wire order joined by CR LF.
std::string request_header_text(const WebRequestOptions& options);

// Limit of each phase in milliseconds; -1 when the client's own limits apply.
long phase_limit_ms(const WebRequestOptions& options);

// UTF-8 body into program text; empty bytes give empty text.
std::string decode_utf8_body(std::string_view bytes);

}  // namespace pelmora
