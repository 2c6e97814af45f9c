// Undoing an HTTP Content-Encoding (gzip, deflate) on a received body.
#pragma once

#include <optional>
#include <string_view>

#include "web/encoding.h"

namespace pelmora {

// The body with every coding of the header value undone, last applied first.
// "deflate" is accepted zlib-wrapped or raw (servers send both); "identity"
// and an empty value leave the body as it is. nullopt when a coding is
// unknown or the data is corrupt or cut short.
std::optional<Bytes> decode_content(std::string_view body, std::string_view content_encoding);

}  // namespace pelmora
