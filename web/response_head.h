// The head of an HTTP answer as it arrived: status line and header lines in
// wire order. Plain data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct ResponseHead {
  int status = 0;
  std::string status_line;                // "HTTP/1.1 200 OK"
  std::vector<std::string> header_lines;  // "Name: value", without the status line
  // The body's length from Content-Length; -1 when none is given, it cannot
  // be read, or a Transfer-Encoding overrides it.
  int64_t content_length = -1;

  // Value of the first line of that name (letter case ignored); "" when none.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

// The status of a status line ("HTTP/1.1 404 Not Found" gives 404); 0 when it has none.
int status_of_line(std::string_view status_line);

}  // namespace pelmora
