/*
 * Measures UTF-8 text by code points as next_code_point decodes them. gbk_width counts ASCII as 1
 * and any other character as 2 ("中a" gives 3), character_count counts code points, and
 * split_characters yields one string per code point, keeping CR LF as one piece.
 */
#include "web/text_measure.h"

#include "web/utf8.h"

namespace pelmora {

int gbk_width(std::string_view text) {
  int width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    width += next_code_point(text, pos) < 0x80 ? 1 : 2;
  }
  return width;
}

int character_count(std::string_view text) {
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    next_code_point(text, pos);
    ++count;
  }
  return count;
}

std::vector<std::string> split_characters(std::string_view text) {
  std::vector<std::string> characters;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = pos;
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      pos += 2;
    } else {
      next_code_point(text, pos);
    }
    characters.emplace_back(text.substr(begin, pos - begin));
  }
  return characters;
}

}  // namespace pelmora
