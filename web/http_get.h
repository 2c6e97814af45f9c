// The plain GET used for comment files and images: only the headers the
// caller gives, redirects followed, the body as received whatever the status,
// with any Content-Encoding undone. Synchronous; any thread may call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/encoding.h"

namespace pelmora {

struct HttpGetOptions {
  int connect_timeout_seconds = 15;
  // The transfer is given up after this long below one byte per second.
  int stall_timeout_seconds = 15;
  // Whole header lines ("Referer: https://..."), sent as given.
  std::vector<std::string> headers;
  std::string cookies;  // "name=value; ..."; none when empty
};

struct HttpGetResult {
  Bytes body;       // decoded body; empty on transport or decoding failure
  int status = 0;   // HTTP status of the last answer; 0 when none arrived
  bool ok = false;  // transfer and decoding worked and the status is 2xx
  int curl_code = 0;
  std::string error;  // why ok is false (transport, decoding or status), else empty
};

HttpGetResult http_get(std::string_view address, const HttpGetOptions& options = {});

// Body of http_get whatever the status; empty when the request could not be made.
Bytes http_get_bytes(std::string_view address);

}  // namespace pelmora
