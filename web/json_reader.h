// Reads JSON text into an nlohmann value without throwing.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmora {

// Nesting deeper than this is refused as malformed.
inline constexpr int kMaxJsonDepth = 512;

// True and `out` set when `text` is one well-formed JSON value (surrounding
// white space allowed). Bytes that are no UTF-8 and lone surrogate escapes
// inside texts are read as U+FFFD rather than failing the whole answer.
bool read_json(std::string_view text, nlohmann::ordered_json& out);

}  // namespace pelmora
