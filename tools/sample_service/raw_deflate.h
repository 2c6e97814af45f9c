// Raw deflate (no zlib header or trailer, window bits -15), the encoding the
// comment host sends under "Content-Encoding: deflate".
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Empty text when zlib fails.
std::string raw_deflate(std::string_view data);
// The inverse, for tests; empty text on a damaged stream.
std::string raw_inflate(std::string_view data);

}  // namespace pelmora
