// Program text <-> UTF-8 bytes.
#include "web/encoding.h"
#include "web/utf8.h"

namespace pelmora {

// Cuts at the first zero byte. ASCII runs and valid sequences are copied byte for byte, and U+FFFD
// is written where next_code_point steps over one byte.
std::string text_from_utf8(std::string_view bytes) {
  std::size_t end = bytes.find('\0');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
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
    // Only a one-byte step that decoded to U+FFFD counts as invalid. A U+FFFD genuinely present in
    // the input is three bytes long and is copied through below like any valid sequence.
    if (cp == kReplacementCharacter && pos - begin == 1) {
      append_utf8(text, cp);
    } else {
      text.append(bytes.substr(begin, pos - begin));
    }
  }
  return text;
}

Bytes text_to_utf8(std::string_view text) { return Bytes(text); }

}  // namespace pelmora
