// Small text helpers used everywhere. Program text is UTF-8; positions are
// 1-based byte positions and -1 means "not found". None of them keeps state.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora {

// Marker that callers write in place of a double quote inside markers and patterns.
inline constexpr std::string_view kQuoteMarker = "#引号";

// Position of `sought` at or after `start`; -1 when absent or either text is empty.
int find_text(std::string_view text, std::string_view sought, int start = 1,
              bool ignore_case = false);

// Text between the first `left` at or after `start` and the next `right`.
// "#引号" in either marker stands for a double quote. Empty when either is missing.
std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         int start = 1, bool ignore_case = false);

// Text in front of `marker`; a negative start searches backwards (-1: from the end).
std::string text_before(std::string_view text, std::string_view marker, int start = 0,
                        bool ignore_case = false);

// Removes one leading and, independently, one trailing double quote.
std::string strip_quotes(std::string_view text);

// Without the first / last n characters (Unicode code points).
std::string drop_left(std::string_view text, int n);
std::string drop_right(std::string_view text, int n);

struct Replacement {
  std::string sought;
  std::string replacement;
};
struct ReplaceOptions {
  int start = 1;   // first byte considered
  int count = -1;  // occurrences per pair; -1: all
  bool case_sensitive = false;
};
// Applies up to five replacements in order; later pairs see earlier output.
std::string replace_many(std::string_view text, const std::vector<Replacement>& pairs,
                         const ReplaceOptions& options = {});

// A text usable as a file or folder name (see the pass table in the source).
std::string clean_file_name(std::string_view text, bool digits_to_chinese = false);

}  // namespace pelmora
