/*
 * Builds a lazy capture pattern from two delimiters, each escaped into literal text, and collects
 * what a PatternMatcher finds between them.
 */
#include "emby/delimited_matches.h"

#include "web/pattern_matcher.h"
#include "web/text_helpers.h"

namespace pelmora {

std::string escape_pattern_text(std::string_view text) {
  const ReplaceOptions exact{.case_sensitive = true};
  std::string out = replace_many(
      text, {{"?", "\\?"}, {"*", "\\*"}, {"+", "\\+"}, {"[", "\\["}, {"]", "\\]"}}, exact);
  out = replace_many(out, {{"(", "\\("}, {")", "\\)"}, {"{", "\\{"}, {"}", "\\}"}}, exact);
  return replace_many(out, {{std::string(kQuoteMarker), "\""}, {"\r\n", "\\n"}}, exact);
}

std::vector<std::string> delimited_matches(std::string_view text, std::string_view left,
                                           std::string_view right) {
  std::vector<std::string> found;
  PatternMatcher matcher;
  const std::string pattern =
      escape_pattern_text(left) + R"(([\s\S]*?))" + escape_pattern_text(right);
  if (!matcher.search(pattern, text))
    return found;
  // Matches count from 1 and each takes its text from submatch 1, the lazy group, so "a[x]b[y]"
  // with "[" and "]" yields "x", then "y".
  for (int i = 1; i <= matcher.match_count(); ++i) found.push_back(matcher.submatch_text(i, 1));
  return found;
}

}  // namespace pelmora
