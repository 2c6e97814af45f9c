// basic_request: the plain request the avatar upload lists the media
// server's persons with. Returns the raw body; HTTP error statuses are no
// failures (body and headers come back as sent). Synchronous; any thread
// (global_http_init first). Never throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emby/http_exchange.h"
#include "web/encoding.h"

namespace pelmora {

inline constexpr std::string_view kBasicDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

struct BasicRequestOptions {
  std::string url;        // "http://" is put in front of an address without a scheme
  int method = 0;         // 0..7 GET POST HEAD PUT OPTIONS DELETE TRACE CONNECT; others GET
  std::string post_text;  // body for every method but GET ...
  std::optional<std::string> cookies;  // given: sent ("Cookie: " added unless it holds one)
  std::string headers;                 // extra lines, CR LF separated
  bool no_redirect = false;
  Bytes post_bytes;  // ... preferred over post_text when not empty
  std::string proxy;
  bool merge_cookies = true;  // merge the response cookies into the given ones
  bool add_default_headers = true;
  bool normalise_header_names = true;
  bool socks_proxy = false;
  int timeout_seconds = 0;  // per phase; 0 or less: 30 s
};

struct BasicResponse {
  Bytes body;  // empty when the request could not be made
  int status = 0;
  // The status line, then the header lines of the last response, CR LF between.
  std::string returned_headers;
  std::string returned_cookies;        // "name=value" pairs joined by "; "
  std::optional<std::string> cookies;  // the given cookies after the merge
  ExchangeFailure failure = ExchangeFailure::kNone;
};

BasicResponse basic_request(const BasicRequestOptions& options);

// The header lines sent after Host, in wire order (the session's agent last
// unless the caller gave a User-Agent line).
std::vector<std::string> basic_request_header_lines(const BasicRequestOptions& options);

}  // namespace pelmora
