// The plain GET used for comment files and images, on the HTTP transport:
// only the headers the caller gives (and "Accept: */*" unless one names
// Accept), redirects followed (http and https only, at most ten), the body as
// received whatever the status, with any Content-Encoding undone. Every body
// is bounded, so a hostile or broken host cannot fill the memory.
// Synchronous; any thread may call it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/encoding.h"
#include "web/transport_failure.h"

namespace pelmora {

// Comment files of busy videos run to a few MiB; this leaves ample room.
inline constexpr std::size_t kHttpGetDefaultMaxBytes = std::size_t{64} << 20;

struct HttpGetOptions {
  int connect_timeout_seconds = 15;
  // The transfer is given up after this long below one byte per second.
  int stall_timeout_seconds = 15;
  // Whole header lines ("Referer: https://..."), sent as given.
  std::vector<std::string> headers;
  // "name=value; ..."; none when empty. Sent to the first origin only, not
  // once a redirect leads elsewhere.
  std::string cookies;
  // A body above this many bytes, received or decoded, fails the fetch; an
  // announced Content-Length above it fails before the body arrives.
  std::size_t max_body_bytes = kHttpGetDefaultMaxBytes;
};

struct HttpGetResult {
  Bytes body;       // decoded body; empty on transport or decoding failure
  int status = 0;   // HTTP status of the last answer; 0 when none arrived
  bool ok = false;  // transfer and decoding worked and the status is 2xx
  TransportFailure transport = TransportFailure::kNone;  // why the transfer failed, if it did
  int curl_code = 0;                                     // libcurl's code of it, for web/ only
  std::string error;  // why ok is false (transport, decoding or status), else empty
};

HttpGetResult http_get(std::string_view address, const HttpGetOptions& options = {});

// Body of http_get whatever the status; empty when the request could not be made.
Bytes http_get_bytes(std::string_view address);

}  // namespace pelmora
