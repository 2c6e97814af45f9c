#include "web/display_width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

struct WidthCase {
  std::string text;
  int columns;
};

TEST(DisplayWidth, ColumnsOfText) {
  const std::vector<WidthCase> cases = {
      {"", 0},
      {"abc 123", 7},
      {"样例三P视频", 11},   // ideographs two, Latin one
      {"演示：第一集", 12},  // fullwidth colon
      {"ｆｕｌｌ", 8},       // fullwidth Latin
      {"かなカナ한글", 12},  // kana and Hangul syllables
      {"\xe3\x80\x80", 2},   // ideographic space
      {"e\xcc\x81", 1},      // e + combining acute
      {"a\xe2\x80\x8b"
       "b",
       2},                       // zero-width space
      {"\xf0\x9f\x8e\xac", 2},   // clapper board emoji
      {"\xe2\x80\xa6", 1},       // ellipsis (ambiguous) counts one
      {"\xc3\xa9t\xc3\xa9", 3},  // Latin-1 letters
      {"a\tb\x1b", 2},           // controls take nothing
      {"\xff", 1},               // a stray byte shows as one U+FFFD
      {"\xf0\xa0\x80\x80", 2},   // CJK extension B
  };
  for (const WidthCase& c : cases) EXPECT_EQ(display_width(c.text), c.columns) << c.text;
}

TEST(DisplayWidth, CutFitAndPadKeepWholeCharacters) {
  // A cut never splits a two-column character, even when a column is left over.
  EXPECT_EQ(cut_to_width("样例视频", 5), "样例");
  EXPECT_EQ(cut_to_width("样例视频", 4), "样例");
  EXPECT_EQ(cut_to_width("ab样例", 3), "ab");
  EXPECT_EQ(cut_to_width("abc", 0), "");
  EXPECT_EQ(cut_to_width("e\xcc\x81x", 1), "e\xcc\x81");  // the mark stays with its letter

  EXPECT_EQ(fit_to_width("样例视频", 8), "样例视频");
  EXPECT_EQ(fit_to_width("样例视频", 7), "样例...");
  EXPECT_EQ(fit_to_width("样例视频", 6), "样...");
  EXPECT_EQ(fit_to_width("abcdef", 2), "..");
  for (int columns = 0; columns < 12; ++columns)
    EXPECT_LE(display_width(fit_to_width("演示：三集动画短片 上集", columns)), columns) << columns;

  EXPECT_EQ(pad_to_width("样例", 6), "样例  ");
  EXPECT_EQ(pad_to_width("样例", 3), "样例");
}

TEST(DisplayWidth, PrintableTextDefusesControls) {
  // A title could carry escape sequences or line breaks that move the cursor.
  EXPECT_EQ(printable_text("标题\x1b[2J\r\n第二行\t!"), "标题 [2J  第二行 !");
  EXPECT_EQ(printable_text("a\xc2\x9b"
                           "b"),
            "a b");  // C1 control sequence introducer
  EXPECT_EQ(printable_text("ab\xe2\x80\xae"
                           "cd"),
            "abcd");  // right-to-left override
  EXPECT_EQ(printable_text("x\xffy"), "x\xef\xbf\xbdy");
  EXPECT_EQ(printable_text("样例 é"), "样例 é");
}

}  // namespace
}  // namespace pelmora
