// Undoing an HTTP Content-Encoding (gzip, deflate) on a received body.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/encoding.h"

namespace pelmora {

enum class DecodeOutcome { kDecoded, kCorrupt, kTooLarge };

struct DecodedContent {
  DecodeOutcome outcome = DecodeOutcome::kDecoded;
  Bytes bytes;  // empty unless decoded
};

// The body with every coding of the header value undone, last applied first.
// "deflate" is accepted zlib-wrapped or raw (servers send both); "identity"
// and an empty value leave the body as it is. kCorrupt when a coding is
// unknown or the data is corrupt or cut short. With max_bytes > 0, inflating
// stops as soon as a layer grows past it (kTooLarge): a few KiB of deflate
// can stand for GiBs.
DecodedContent decode_content(std::string_view body, std::string_view content_encoding,
                              std::size_t max_bytes = 0);

}  // namespace pelmora
