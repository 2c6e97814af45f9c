// Counting and splitting the characters (code points) of program text. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Width in GBK bytes: 1 per ASCII character, 2 per other character.
int gbk_width(std::string_view text);

// The characters of a text in order (code points); CR LF counts as one.
std::vector<std::string> split_characters(std::string_view text);

// Number of code points.
int character_count(std::string_view text);

}  // namespace pelmora
