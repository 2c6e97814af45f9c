// Texts between two delimiters, found with a PatternMatcher. Pure functions;
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Every text between an occurrence of `left` and the next `right`, in order,
// delimiters excluded (letter case ignored); empty when nothing matched.
std::vector<std::string> delimited_matches(std::string_view text, std::string_view left,
                                           std::string_view right);

// A delimiter as a literal pattern: "?*+[](){}" get a backslash, "#引号"
// becomes a double quote and CR LF becomes \n. Other characters (backslash,
// ".", "^", "$", "|") are left as they are.
std::string escape_pattern_text(std::string_view text);

}  // namespace pelmora
