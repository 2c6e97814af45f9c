// Covers and avatars from the service's picture hosts. Those hosts check the
// browser identity as the API does (User-Agent, the video site as Referer),
// yet they never get the cookie, whatever host the address names. A picture
// above kPictureMaxBytes is a failed fetch. Synchronous; any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/http_get.h"

namespace pelmora {

inline constexpr std::size_t kPictureMaxBytes = std::size_t{20} << 20;

// GET of `address` with the identity header lines (CR LF between, as
// ServiceSession::identity_headers or browser_identity_headers give them).
HttpGetResult fetch_picture(std::string_view address, std::string_view identity_headers);

}  // namespace pelmora
