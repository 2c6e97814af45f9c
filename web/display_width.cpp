/*
 * Gives each code point a column width by binary search in two sorted range tables, and measures,
 * cuts, ellipsizes and pads UTF-8 text with that per-character width. Text is walked with
 * next_code_point, so every string function counts whole characters as display_width(char32_t)
 * rates them. printable_text uses the same decoding to blank controls and drop bidirectional
 * controls.
 */
#include "web/display_width.h"

#include <algorithm>
#include <iterator>

#include "web/utf8.h"

namespace pelmora {

namespace {

// An inclusive range of code points with first <= last.
struct Range {
  char32_t first;
  char32_t last;
};

// Combining marks of the common scripts, Hangul medial and final jamo,
// zero-width and bidirectional format characters, variation selectors and tags.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},
    {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},
    {0x061C, 0x061C},   {0x064B, 0x065F},   {0x0670, 0x0670},   {0x06D6, 0x06DC},
    {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1160, 0x11FF},   {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},
    {0x2066, 0x206F},   {0x20D0, 0x20FF},   {0x302A, 0x302D},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x1D167, 0x1D169}, {0x1D173, 0x1D182}, {0xE0000, 0xE0FFF}, {0xF0000, 0xF0000},
};

// East Asian Wide and Fullwidth, emoji presentation included, ascending.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x17000, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF},
    {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C},
    {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB},
    {0x1FAE0, 0x1FAE8}, {0x1FAF0, 0x1FAF8}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Checked at compile time. Each range must have first <= last and start after the previous range
// ends, so each table is sorted and disjoint, as in_table's binary search needs.
template <std::size_t N>
constexpr bool ascending(const Range (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].first > table[i].last || (i > 0 && table[i - 1].last >= table[i].first))
      return false;
  }
  return true;
}
static_assert(ascending(kZeroWidth) && ascending(kWide), "the lookups need ascending ranges");

template <std::size_t N>
bool in_table(const Range (&table)[N], char32_t code_point) {
  // upper_bound finds the first range starting above code_point, so only the range before it can
  // hold the point. Example: 0x0301 in kZeroWidth lands before {0x0483, ...}; the previous range
  // {0x0300, 0x036F} holds it. 0x0400 finds the same previous range but lies past 0x036F, so it is
  // not in the table.
  const Range* it =
      std::upper_bound(std::begin(table), std::end(table), code_point,
                       [](char32_t value, const Range& range) { return value < range.first; });
  // When every range starts above code_point, `it` is the table's start and nothing precedes it.
  return it != std::begin(table) && code_point <= std::prev(it)->last;
}

// C0 controls, DEL and the C1 controls 0x80 to 0x9F.
bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
}

// Characters that reorder what follows them on the line.
bool is_bidi_control(char32_t code_point) {
  return (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

int display_width(char32_t code_point) {
  // ASCII skips both table searches; DEL (0x7F) falls through to is_control below.
  if (code_point < 0x7F)
    return code_point < 0x20 ? 0 : 1;
  // The zero-width lookup runs first, so a code point listed in both tables would count 0.
  if (is_control(code_point) || in_table(kZeroWidth, code_point))
    return 0;
  return in_table(kWide, code_point) ? 2 : 1;
}

int display_width(std::string_view text) {
  int width = 0;
  // Widths add up per character: "a" followed by U+4E00 gives 1 + 2 = 3.
  for (std::size_t pos = 0; pos < text.size();) width += display_width(next_code_point(text, pos));
  return width;
}

std::string cut_to_width(std::string_view text, int columns) {
  int width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding from a copy leaves a character that would overflow unconsumed, so the cut ends
    // before it. Example: "ab" then U+4E00 into 3 columns keeps "ab", since 2 + 2 > 3. A
    // zero-width mark right at the limit still passes, because width + 0 is not above columns.
    std::size_t next = pos;
    const int w = display_width(next_code_point(text, next));
    if (width + w > columns)
      break;
    width += w;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

std::string fit_to_width(std::string_view text, int columns) {
  constexpr std::string_view kEllipsis = "...";
  if (display_width(text) <= columns)
    return std::string(text);
  // With three columns or fewer there is no room for text before the dots, so only part of the
  // ellipsis comes back: 2 gives "..", and 0 or less gives "".
  if (columns <= static_cast<int>(kEllipsis.size()))
    return cut_to_width(kEllipsis, columns);
  // Three columns are kept for the ASCII dots: text 10 columns wide fit to 8 keeps 5 columns of
  // text, then "...".
  return cut_to_width(text, columns - static_cast<int>(kEllipsis.size())) + std::string(kEllipsis);
}

std::string pad_to_width(std::string_view text, int columns) {
  // Text already wider than `columns` comes back unchanged.
  std::string padded(text);
  const int width = display_width(text);
  if (width < columns)
    padded.append(static_cast<std::size_t>(columns - width), ' ');
  return padded;
}

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t code_point = next_code_point(text, pos);
    // Each control becomes one space. Bidirectional controls are dropped without a trace. Every
    // other character is re-encoded from the decoded code point.
    if (is_control(code_point))
      out += ' ';
    else if (!is_bidi_control(code_point))
      append_utf8(out, code_point);
  }
  return out;
}

}  // namespace pelmora
