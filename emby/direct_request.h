// direct_request: the request the avatar upload sends each image with.
// Returns the body as program text (decoded from the character set a page
// declares) and reports in status_text either the response status ("200 OK")
// or a numbered error text naming the step that failed. HTTP error statuses
// are no failures. Synchronous; any thread (global_http_init first). Never
// throws, and no text it returns holds the request's header values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/encoding.h"

namespace pelmora {

struct DirectRequestOptions {
  std::string url;        // with its scheme: http:// or https://
  int method = 0;         // 0..7 GET POST HEAD PUT OPTIONS DELETE TRACE CONNECT; others GET
  std::string post_text;  // body for every method when post_bytes is empty
  std::string cookies;    // sent unless the headers hold a Cookie line
  std::string headers;    // extra lines, CR LF separated
  bool no_redirect = false;
  std::string user;  // Basic credentials for the server when both are set
  std::string password;
  std::string proxy;
  std::string proxy_user;  // Basic credentials for the proxy when both are set
  std::string proxy_password;
  int timeout_seconds = 0;  // per phase; 0 or less: 30 s
  bool merge_cookies = true;
  bool add_default_headers = true;
  Bytes post_bytes;
  bool normalise_header_names = true;
};

struct DirectResponse {
  std::string text;  // empty when nothing was sent (errors 700 to 709)
  std::string status_text;
  int error_number = 0;  // 700..713, 0 when the exchange worked
  int status = 0;        // HTTP status, 0 when none arrived
  // The status line, then the header lines of the last response, CR LF between.
  std::string returned_headers;
  std::string returned_cookies;
  std::string cookies;  // the given cookies after the merge
  std::string redirect_location;
  Bytes body;
};

DirectResponse direct_request(const DirectRequestOptions& options);

// The header lines sent after Host, in wire order.
std::vector<std::string> direct_request_header_lines(const DirectRequestOptions& options);

// The numbered text of an error, "" for a number without one.
std::string direct_error_text(int error_number);

// The body as program text: decoded from the character set its first 1024
// bytes declare in a <meta> tag, unless that is "gbk" or "gb2312" or unknown.
std::string page_text(std::string_view body);

}  // namespace pelmora
