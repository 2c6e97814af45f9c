/*
 * Decodes UTF-8 one code point at a time, encodes one back, and repairs byte strings. mend_utf8
 * runs over the input, copies ASCII runs and well-formed sequences unchanged, and asks
 * next_code_point about each other byte. Where a byte begins no valid sequence, it writes U+FFFD
 * and moves on one byte, so decoding picks up again at the next byte.
 */
#include "web/utf8.h"

namespace pelmora {

// Precondition: pos < text.size(), because the lead byte is read unchecked. Every rejection
// advances only one byte, so a stray byte never swallows the valid sequence after it.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead's high bits give the length. For example, 0xE4 matches 1110xxxx, so the sequence is 3
  // bytes long and contributes the value bits 0x04.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  // Truncated sequence: the continuation bytes would run past the end of the text.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacementCharacter;
  }
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacementCharacter;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    // For example, C0 80 decodes to 0, which is below the minimum of 0x80, so it is rejected as
    // overlong.
    ++pos;
    return kReplacementCharacter;
  }
  pos += length;
  return value;
}

// Expects cp <= 0x10FFFF; larger values are not checked. Each branch writes the fewest bytes the
// value needs.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string mend_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Fast path for runs of ASCII.
    std::size_t run = pos;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > pos) {
      text.append(bytes.substr(pos, run - pos));
      pos = run;
      continue;
    }
    std::size_t begin = pos;
    char32_t cp = next_code_point(bytes, pos);
    // An invalid byte consumes exactly one byte. A real EF BF BD in the input decodes to U+FFFD
    // too, but it consumes 3 bytes, so it is copied as it is.
    if (cp == kReplacementCharacter && pos - begin == 1) {
      append_utf8(text, cp);
    } else {
      text.append(bytes.substr(begin, pos - begin));
    }
  }
  return text;
}

}  // namespace pelmora
