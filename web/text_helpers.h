// Small text helpers used everywhere. Program text is UTF-8; positions are
// 1-based byte positions and -1 means "not found". None of them keeps state.
#pragma once

#include <cstdint>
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
  int start = 1;           // first byte considered
  int count = -1;          // occurrences per pair; -1: all
  bool case_sensitive = false;
};
// Applies up to five replacements in order; later pairs see earlier output.
std::string replace_many(std::string_view text, const std::vector<Replacement>& pairs,
                         const ReplaceOptions& options = {});

// A text usable as a file or folder name (see the pass table in the source).
std::string clean_file_name(std::string_view text, bool digits_to_chinese = false);

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Local date-time of Unix seconds.
DateTime local_date_time(std::int64_t unix_seconds);
// kind 1 hh:mm:ss, 2 yyyy-MM-dd, 3 both with a space, 4 both without; other kinds: "".
std::string format_date_time(const DateTime& value, std::string_view date_separator = "-",
                             std::string_view time_separator = ":", int kind = 1);

// Width in GBK bytes: 1 per ASCII character, 2 per other character.
int gbk_width(std::string_view text);

// The characters of a text in order (code points); CR LF counts as one.
std::vector<std::string> split_characters(std::string_view text);

// Number of code points.
int character_count(std::string_view text);

bool directory_exists(const std::string& path);
// True for an existing entry that is not a directory.
bool file_exists(const std::string& path);

}  // namespace pelmora
