// The one HTTP operation for calls to the video service, on libcurl.
// Synchronous on the calling thread; any thread may call it. Transport
// failures give an empty body and status 0, never an exception.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/encoding.h"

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
  Bytes post_bytes;                    // sent instead of post_text when not empty
  std::string proxy;
  int timeout_seconds = 0;  // -1 client's own limits; <=0 15 s per phase; else seconds
  std::string proxy_user;
  std::string proxy_password;
  int proxy_credential_flag = 1;
  bool auto_merge_cookies = true;
  bool add_default_headers = true;
  bool normalise_header_names = true;
  // Stall limit in milliseconds overriding timeout_seconds (tests use short ones).
  int timeout_ms_override = 0;
};

struct WebResponse {
  Bytes body;
  int status = 0;
  std::string returned_headers;  // every response header line, CR LF separated
  std::string returned_cookies;
  std::optional<std::string> cookies;  // the caller's cookies after the merge
  int curl_code = 0;                   // 0 when the transfer itself worked
  std::string error;                   // transport error text, empty on success
};

WebResponse web_request(const WebRequestOptions& options);

// The header lines actually sent for these options (defaults, normalisation,
// the "Connection: keep-alive" rule), one "Name: value" per entry.
std::string request_header_text(const WebRequestOptions& options);

// UTF-8 body into program text; empty bytes give empty text.
std::string decode_utf8_body(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::string header_name(std::string_view line);
std::string header_value(std::string_view line);
std::string normalise_headers(std::string_view header_text);
// Text in front of `marker`; a negative start searches backwards (-1: from the end).
std::string text_before(std::string_view text, std::string_view marker, int start = 0,
                        bool ignore_case = false);
// Merges new cookies into old ones; writes the result into `old_cookies` too.
std::string merge_cookies(std::string& old_cookies, std::string_view new_cookies);

// Once per process, before any thread uses libcurl.
void global_http_init();

}  // namespace pelmora
