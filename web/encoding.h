// Conversions between program text (UTF-8) and the outside world.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Raw bytes as they come from or go to the outside.
using Bytes = std::string;

// UTF-8 bytes from outside into program text: reads up to the first zero byte,
// replaces every invalid sequence by U+FFFD (never drops it silently).
std::string text_from_utf8(std::string_view bytes);

// Program text as UTF-8 bytes for files and the wire (no terminator).
Bytes text_to_utf8(std::string_view text);

// Program text as UTF-16LE; with a terminating zero unit unless `no_terminator`.
// Empty text gives empty bytes.
Bytes text_to_utf16(std::string_view text, bool no_terminator = false);

// UTF-16LE up to the first zero unit into program text.
std::string text_from_utf16(std::string_view bytes);

// The settings file's encoding (GB18030: GBK-compatible, loses no character).
Bytes text_to_settings_encoding(std::string_view text);
std::string text_from_settings_encoding(std::string_view bytes);

// Any charset iconv knows into program text; empty when the charset is unknown.
std::string text_from_charset(std::string_view bytes, const std::string& charset);

}  // namespace pelmora
