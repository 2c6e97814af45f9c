/*
 * Reads a ResponseHead's header lines by name and the numeric status from a status line. Both
 * lookups scan header_lines in wire order and compare names ignoring letter case, so header
 * returns the value of the first of repeated lines.
 */
#include "web/response_head.h"

#include <charconv>

#include "web/http_headers.h"
#include "web/http_text.h"

namespace pelmora {

std::string ResponseHead::header(std::string_view name) const {
  for (const std::string& line : header_lines) {
    if (equals_ignore_case(header_name(line), name))
      return header_value(line);
  }
  return {};
}

bool ResponseHead::has_header(std::string_view name) const {
  for (const std::string& line : header_lines) {
    if (equals_ignore_case(header_name(line), name))
      return true;
  }
  return false;
}

int status_of_line(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos)
    return 0;
  // Takes up to three characters after the first space; all of them must parse, so "HTTP/1.1 4x4"
  // gives 0.
  const std::string_view digits = status_line.substr(space + 1, 3);
  int status = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
  return error == std::errc() && end == digits.data() + digits.size() ? status : 0;
}

}  // namespace pelmora
