// Regular-expression search in the ECMAScript-like dialect the program's
// patterns are written in (PCRE2, UTF mode, JIT). One object per routine and
// thread. Matching works on characters, not bytes; indexes are 1-based.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct SearchOptions {
  bool case_sensitive = false;
  bool multiline = true;
  bool global = true;
  bool quote_marker = false;  // "#引号" in the pattern stands for a double quote
};

class PatternMatcher {
 public:
  PatternMatcher();
  ~PatternMatcher();
  PatternMatcher(const PatternMatcher&) = delete;
  PatternMatcher& operator=(const PatternMatcher&) = delete;

  // True when the pattern compiled and ran (also with no match); false for an
  // invalid pattern. A match attempt that exhausts the match limits (a hostile
  // subject) ends the search as "no further match": still true, and the matches
  // found before it stay.
  bool search(std::string_view pattern, std::string_view subject,
              const SearchOptions& options = {});

  int match_count() const;
  std::string match_text(int match_index) const;
  std::string submatch_text(int match_index, int group_index) const;
  int submatch_count() const;
  // Subject of the last search with its matches replaced ($1.. not expanded).
  std::string replace(std::string_view replacement) const;
  std::string pattern() const;

 private:
  struct Match {
    std::string text;
    std::vector<std::string> groups;
  };
  std::string pattern_;
  std::string subject_;
  bool global_ = true;
  bool compiled_ = false;
  std::vector<Match> matches_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // byte spans of the matches
};

}  // namespace pelmora
