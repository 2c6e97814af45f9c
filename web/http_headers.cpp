/*
 * Splits header lines at their first colon to read a name or a value, puts the names of a CR LF
 * block in capitals letter by letter, and tells credential and cookie lines apart by a case-blind
 * name match, all through the ASCII helpers of http_text.
 */
#include "web/http_headers.h"

#include "web/http_text.h"

namespace pelmora {

namespace {

char upper_char(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string header_name(std::string_view line) {
  // The first colon only, so in "Host: a:80" the name is "Host" and the value "a:80".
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
    // substr(colon) keeps the colon and the value as they were, spaces included: "content-type:
    // x" becomes "Content-Type:  x".
    out += line.substr(colon);
  }
  return out;
}

bool is_origin_only_header(std::string_view line) {
  const std::string name = header_name(line);
  for (const std::string_view origin_only :
       {"Authorization", "Cookie", "X-Emby-Token", "X-Emby-Authorization"}) {
    if (equals_ignore_case(name, origin_only))
      return true;
  }
  return false;
}

}  // namespace pelmora
