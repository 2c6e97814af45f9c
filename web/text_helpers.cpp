// Finding, cutting and replacing parts of program text.
#include "web/text_helpers.h"

#include <algorithm>

#include "web/http_text.h"
#include "web/text_measure.h"
#include "web/utf8.h"

namespace pelmora {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// Case-sensitive swap of each "#引号" for a double quote.
std::string replace_marker(std::string_view text) {
  return replace_many(text, {{std::string(kQuoteMarker), "\""}}, {.case_sensitive = true});
}

// Answers whether byte positions fall on character starts; positions must be
// asked in ascending order, so a whole scan decodes the text once.
class BoundaryWalker {
 public:
  explicit BoundaryWalker(std::string_view text) : text_(text) {}
  // Moves pos_ forward a code point at a time from where the previous call stopped; true only when
  // it lands exactly on pos. pos_ never moves back, so asking below an earlier position gives
  // false.
  bool starts_character(std::size_t pos) {
    while (pos_ < pos) next_code_point(text_, pos_);
    return pos_ == pos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Skips hits that begin inside a multi-byte character. The walker is shared, so a later call must
// search from at or after the earlier one's hits.
std::size_t find_on_boundary(std::string_view text, std::string_view sought, std::size_t from,
                             BoundaryWalker& walker) {
  std::size_t pos = text.find(sought, from);
  while (pos != kNotFound && !walker.starts_character(pos)) pos = text.find(sought, pos + 1);
  return pos;
}

// Folds ASCII letters in both texts and searches backwards; last is the greatest start offset
// considered.
std::size_t rfind_ignore_case(std::string_view text, std::string_view marker, std::size_t last) {
  std::string lower_text = ascii_lower(text);
  return std::string_view(lower_text).rfind(ascii_lower(marker), last);
}

// An empty sought text, a zero count or a start past the end returns the text unchanged. Search
// resumes after each replaced hit, so replacements are never rescanned and hits do not overlap:
// "aaa" with "aa" to "b" gives "ba".
std::string replace_one_pair(std::string_view text, const Replacement& pair,
                             const ReplaceOptions& options) {
  const std::size_t from = static_cast<std::size_t>(std::max(options.start, 1) - 1);
  if (pair.sought.empty() || from >= text.size() || options.count == 0)
    return std::string(text);
  std::string folded_text;
  std::string folded_sought;
  std::string_view haystack = text;
  std::string_view needle = pair.sought;
  // Only ASCII letters fold, so lengths stay equal and folded positions index the original text.
  if (!options.case_sensitive) {
    folded_text = ascii_lower(text);
    folded_sought = ascii_lower(pair.sought);
    haystack = folded_text;
    needle = folded_sought;
  }
  // Bytes before start are copied unchanged.
  std::string out(text.substr(0, from));
  std::size_t cursor = from;
  int done = 0;
  for (std::size_t pos = haystack.find(needle, cursor);
       pos != kNotFound && (options.count < 0 || done < options.count);
       pos = haystack.find(needle, cursor)) {
    out.append(text.substr(cursor, pos - cursor));
    out.append(pair.replacement);
    cursor = pos + needle.size();
    ++done;
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace

// start below 1 counts as 1. Example: find_text("abcabc", "c", 4) searches from offset 3, finds
// offset 5 and returns 6.
int find_text(std::string_view text, std::string_view sought, int start, bool ignore_case) {
  if (text.empty() || sought.empty())
    return -1;
  const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
  if (from >= text.size())
    return -1;
  std::size_t pos =
      ignore_case ? ascii_lower(text).find(ascii_lower(sought), from) : text.find(sought, from);
  return pos == kNotFound ? -1 : static_cast<int>(pos + 1);
}

// Quote markers are replaced before the empty check. Example: text_between("<a>x</a>", "<a>",
// "</a>") gives "x".
std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         int start, bool ignore_case) {
  std::string left_marker = replace_marker(left);
  std::string right_marker = replace_marker(right);
  const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
  if (text.empty() || left_marker.empty() || right_marker.empty() || from >= text.size()) {
    return {};
  }
  std::string folded;
  std::string_view haystack = text;
  if (ignore_case) {
    folded = ascii_lower(text);
    haystack = folded;
    left_marker = ascii_lower(left_marker);
    right_marker = ascii_lower(right_marker);
  }
  // Folding keeps every byte position, so the walker may read the folded copy.
  BoundaryWalker walker(haystack);
  const std::size_t left_pos = find_on_boundary(haystack, left_marker, from, walker);
  if (left_pos == kNotFound)
    return {};
  const std::size_t begin = left_pos + left_marker.size();
  // The right marker is sought only after the whole left marker, so the two never overlap.
  const std::size_t right_pos = find_on_boundary(haystack, right_marker, begin, walker);
  if (right_pos == kNotFound)
    return {};
  return std::string(text.substr(begin, right_pos - begin));
}

// Start 0 and 1 both search from the first byte; the result is empty when the marker is not found.
std::string text_before(std::string_view text, std::string_view marker, int start,
                        bool ignore_case) {
  if (text.empty() || marker.empty())
    return {};
  std::size_t at = std::string_view::npos;
  if (start >= 0) {
    std::size_t from = start > 0 ? static_cast<std::size_t>(start) - 1 : 0;
    if (from >= text.size())
      return {};
    at = ignore_case ? find_ignore_case(text, marker, from) : text.find(marker, from);
  } else {
    // -k searches backwards from 1-based position length - k + 1.
    long long last = static_cast<long long>(text.size()) + start;
    if (last < 0)
      return {};
    std::size_t last_offset = static_cast<std::size_t>(last);
    at = ignore_case ? rfind_ignore_case(text, marker, last_offset)
                     : text.rfind(marker, last_offset);
  }
  if (at == std::string_view::npos)
    return {};
  return std::string(text.substr(0, at));
}

// A lone quote is removed once: "\"" gives "".
std::string strip_quotes(std::string_view text) {
  if (!text.empty() && text.front() == '"')
    text.remove_prefix(1);
  if (!text.empty() && text.back() == '"')
    text.remove_suffix(1);
  return std::string(text);
}

// n of 0 or less keeps everything; n past the end gives empty.
std::string drop_left(std::string_view text, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
  return std::string(text.substr(pos));
}

std::string drop_right(std::string_view text, int n) {
  if (n <= 0)
    return std::string(text);
  // When n reaches the character count, keep is 0 or less and the result is empty.
  const int keep = character_count(text) - n;
  std::size_t pos = 0;
  for (int i = 0; i < keep; ++i) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

// Each pair runs over the whole output of the previous one, with the same start and count.
std::string replace_many(std::string_view text, const std::vector<Replacement>& pairs,
                         const ReplaceOptions& options) {
  std::string out(text);
  for (const Replacement& pair : pairs) out = replace_one_pair(out, pair, options);
  return out;
}

// Works in passes: drops bytes below 0x20 and 0x7F, removes path separators, wildcard and listed
// punctuation including fullwidth brackets, optionally turns digits into Chinese numerals, then
// trims trailing spaces.
std::string clean_file_name(std::string_view text, bool digits_to_chinese) {
  // Control characters end or garble paths (a zero byte cuts the name short).
  std::string name;
  name.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F)
      name.push_back(c);
  }
  const ReplaceOptions exact{.case_sensitive = true};
  name = replace_many(name, {{"\\", ""}, {"/", ""}, {":", ""}, {"*", ""}, {"?", ""}}, exact);
  name = replace_many(name, {{"\"", ""}, {"<", ""}, {">", ""}, {"|", ""}, {"-", ""}}, exact);
  name = replace_many(name, {{".", ""}, {")", ""}, {"(", ""}, {"）", ""}, {"（", ""}}, exact);
  if (digits_to_chinese) {
    name = replace_many(name, {{"1", "一"}, {"2", "二"}, {"3", "三"}, {"4", "四"}, {"5", "五"}},
                        exact);
    name = replace_many(name, {{"6", "六"}, {"7", "七"}, {"8", "八"}, {"9", "九"}, {"0", "零"}},
                        exact);
  }
  // Only trailing spaces go, at most 100; leading spaces stay.
  for (int i = 0; i < 100 && !name.empty() && name.back() == ' '; ++i) name.pop_back();
  return name;
}

}  // namespace pelmora
