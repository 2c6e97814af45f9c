// Reading and shaping HTTP header lines ("Name: value"). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// The name and the value of a line, without surrounding spaces; empty for a
// line without ":".
std::string header_name(std::string_view line);
std::string header_value(std::string_view line);

// The lines of a CR LF separated text with the first letter of each dash
// separated piece of a name in capitals; lines without ":" are dropped.
std::string normalise_headers(std::string_view header_text);

// True for a line whose header is meant for the origin it was given for
// (credentials and cookies): a redirect to another origin goes on without it.
bool is_origin_only_header(std::string_view line);

}  // namespace pelmora
