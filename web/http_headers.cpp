// Header-line helpers and the text-before-marker helper.
#include "web/web_request.h"

#include "web/http_text.h"

namespace pelmora {

namespace {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::size_t rfind_ignore_case(std::string_view text, std::string_view marker, std::size_t last) {
  std::string lower_text = ascii_lower(text);
  return std::string_view(lower_text).rfind(ascii_lower(marker), last);
}

}  // namespace

std::string header_name(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return {};
  return std::string(trim_spaces(line.substr(0, colon)));
}

std::string header_value(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return {};
  return std::string(trim_spaces(line.substr(colon + 1)));
}

std::string normalise_headers(std::string_view header_text) {
  std::string out;
  for (std::string_view line : split_text(header_text, "\r\n")) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    std::string name(line.substr(0, colon));
    // Only the first letter of each dash-separated piece changes: "ACCEPT" stays.
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (i == 0 || name[i - 1] == '-')
        name[i] = upper_char(name[i]);
    }
    if (!out.empty())
      out += "\r\n";
    out += name;
    out += line.substr(colon);
  }
  return out;
}

std::string text_before(std::string_view text, std::string_view marker, int start,
                        bool ignore_case) {
  if (text.empty() || marker.empty())
    return {};
  std::size_t at = std::string_view::npos;
  if (start >= 0) {
    std::size_t from = start > 0 ? static_cast<std::size_t>(start) - 1 : 0;
    if (from >= text.size())
      return {};
    at = ignore_case ? find_ignore_case(text, marker, from) : text.find(marker, from);
  } else {
    // -k searches backwards from 1-based position length - k + 1.
    long long last = static_cast<long long>(text.size()) + start;
    if (last < 0)
      return {};
    std::size_t last_offset = static_cast<std::size_t>(last);
    at = ignore_case ? rfind_ignore_case(text, marker, last_offset)
                     : text.rfind(marker, last_offset);
  }
  if (at == std::string_view::npos)
    return {};
  return std::string(text.substr(0, at));
}

}  // namespace pelmora
