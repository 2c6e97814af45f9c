// Regular-expression search in the ECMAScript-like dialect the program's
// patterns are written in (PCRE2, UTF mode, JIT). One object per routine and
// thread. Matching works on characters, not bytes; indexes are 1-based.
// An object keeps its last compiled pattern: searching again with the same
// pattern and the same case and multiline options compiles nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora {

struct SearchOptions {
  bool case_sensitive = false;
  bool multiline = true;
  bool global = true;
  bool quote_marker = false;  // "#引号" in the pattern stands for a double quote
  // Steps the whole search may take, over every match and every position it
  // tries a match from, for a pattern the caller did not write: once they are
  // spent the search ends as "no further match". 0: no such budget; each
  // position then keeps the program's own bound (5 000 000 steps), ample for
  // the program's patterns on the largest answers, but a pattern that spends
  // nearly that much at each of a long subject's positions would run for hours.
  std::uint32_t step_budget = 0;
  // Memory in KiB the backtracking of one match may hold, for such a
  // pattern: past it the search ends the same way. 0: the program's own
  // bound (64 MiB), which a pattern nesting its repeats over a long subject
  // fills, copying its frames at every step on the way. Machine code keeps
  // its frames in a stack of its own, at most 1 MiB; a match that outgrows
  // it goes on in the interpreter, under this budget.
  std::uint32_t memory_budget_kib = 0;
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
  using Span = std::pair<std::size_t, std::size_t>;  // bytes of subject_; unset: both npos
  // The spans of match `match_index` (1-based) and of its groups; null when
  // there is no such match. Texts are taken out of the subject only when
  // asked for: a pattern that matches at every character of a long subject
  // costs a span per group, not a string.
  const Span* match_spans(int match_index) const;

  struct Compiled;
  std::unique_ptr<Compiled> compiled_;  // of pattern_; null after a failed compile
  std::string pattern_;
  std::string subject_;
  bool global_ = true;
  int match_count_ = 0;
  std::size_t group_count_ = 0;
  std::vector<Span> spans_;  // (1 + group_count_) per match
};

}  // namespace pelmora
