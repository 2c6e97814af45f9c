// ASCII-only text pieces the HTTP helpers share: header names, cookie items
// and markers are ASCII, so letter case here never touches other characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Without spaces and tabs at both ends.
std::string_view trim_spaces(std::string_view text);

std::string ascii_lower(std::string_view text);
bool equals_ignore_case(std::string_view a, std::string_view b);

// Offset of `sought` at or after `from`, ASCII letter case ignored; npos when absent.
std::size_t find_ignore_case(std::string_view text, std::string_view sought, std::size_t from = 0);

// Pieces between the separators, empty pieces included.
std::vector<std::string_view> split_text(std::string_view text, std::string_view separator);

}  // namespace pelmora
