/*
 * Compares, searches, lowercases, trims and splits text byte by byte; only the letters A to Z
 * change case, so bytes of other encodings are compared exactly as they are.
 */
#include "web/http_text.h"

#include <algorithm>

namespace pelmora {

namespace {

char lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only space and tab: CR and LF survive trim_spaces.
bool is_space(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower_char);
  return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_char(x) == lower_char(y);
         });
}

std::size_t find_ignore_case(std::string_view text, std::string_view sought, std::size_t from) {
  // A start past the end finds nothing; a start equal to the size still searches.
  if (from > text.size())
    return std::string_view::npos;
  auto it =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), sought.begin(),
                  sought.end(), [](char x, char y) { return lower_char(x) == lower_char(y); });
  // std::search returns its start for an empty pattern, so an empty `sought` is found at `from`;
  // reaching the end means absent only when something was sought.
  if (it == text.end() && !sought.empty())
    return std::string_view::npos;
  return static_cast<std::size_t>(it - text.begin());
}

std::vector<std::string_view> split_text(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // An empty separator would match everywhere, so the whole text comes back as one piece.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t begin = 0;
  while (true) {
    std::size_t at = text.find(separator, begin);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(begin));
      return pieces;
    }
    // Empty pieces stay: "a\r\n\r\nb" split at "\r\n" gives "a", "", "b".
    pieces.push_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
}

}  // namespace pelmora
