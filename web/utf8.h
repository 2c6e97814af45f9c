// Decoding of UTF-8 sequences shared by the text helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos`; advances `pos` past it. An invalid or
// truncated sequence yields U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The text with every byte that begins no character (see next_code_point) as
// U+FFFD; everything else, zero bytes included, as it is.
std::string mend_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pelmora
