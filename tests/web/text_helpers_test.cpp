/*
 * Checks the string, time and path helpers of the web code. find_text and text_between work on
 * 1-based byte positions with optional case folding, while drop_left and drop_right count UTF-8
 * characters. replace_many applies search-replace pairs in turn, and clean_file_name removes
 * characters unfit for file names. format_date_time and local_date_time turn times into text, and
 * file_exists and directory_exists test paths. Tables of inputs and expected outputs drive most
 * tests.
 */
#include "web/text_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "web/date_time_format.h"
#include "web/path_checks.h"

namespace pelmora {
namespace {

// One find_text call: start is a 1-based position and expected is the 1-based byte position of the
// hit, or -1 for none.
struct FindCase {
  std::string text;
  std::string sought;
  int start;
  bool ignore_case;
  int expected;
};

TEST(TextHelpers, FindText) {
  const std::string link = "https://space.example/1/VIDEO?TID=0";
  const std::vector<FindCase> cases = {
      {link, "/video?tid=", 1, true, 24},
      {link, "/video?tid=", 1, false, -1},
      {"", "a", 1, false, -1},
      {"abc", "", 1, false, -1},
      {"abc", "c", 4, false, -1},
      {"abc", "c", 3, false, 3},
      {"abcabc", "abc", 0, false, 1},
      {"abcabc", "abc", -5, false, 1},
      {"abcabc", "abc", 2, false, 4},
      {"中文abc", "abc", 1, false, 7},
      {"中文ABC", "文a", 1, true, 4},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(find_text(c.text, c.sought, c.start, c.ignore_case), c.expected)
        << c.text << " / " << c.sought << " from " << c.start;
  }
}

// One text_between call: the text between the first left found from start and the next right after
// it.
struct BetweenCase {
  std::string text;
  std::string left;
  std::string right;
  int start;
  bool ignore_case;
  std::string expected;
};

TEST(TextHelpers, TextBetween) {
  const std::string json = R"({"bvid":"BV1xx","title":"你好","owner":{"name":"up"}})";
  // #引号 in left and right reads as a double quote, as the title case shows. "end] start[ x" gives
  // empty because no ] follows start[, and start 2 skips the <a> at position 1.
  const std::vector<BetweenCase> cases = {
      {json, "#引号title#引号:#引号", "#引号", 1, false, "你好"},
      {json, "#引号missing#引号:#引号", "#引号", 1, false, ""},
      {"end] start[ x", "start[", "]", 1, false, ""},
      {"https://s.example/1/favlist?fid=1348655661&ftype=create$", "fid=", "$", 1, false,
       "1348655661&ftype=create"},
      {"[]", "[", "]", 1, false, ""},
      {"<A>x</A><a>y</a>", "<a>", "</a>", 1, false, "y"},
      {"<A>x</A><a>y</a>", "<a>", "</a>", 1, true, "x"},
      {"<a>x</a><a>y</a>", "<a>", "</a>", 2, false, "y"},
      {"<a>x</a>", "<a>", "</a>", 0, false, "x"},
      {"<a>x</a>", "<a>", "</a>", 99, false, ""},
      {"<a>x</a>", "", "</a>", 1, false, ""},
      // The marker bytes also occur inside 中 (E4 B8 AD); that occurrence is no match.
      {"中1\xB8\xAD"
       "ab|",
       "\xB8\xAD", "|", 1, false, "ab"},
  };
  for (const BetweenCase& c : cases) {
    EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected)
        << c.text << " between " << c.left << " and " << c.right;
  }
}

TEST(TextHelpers, StripQuotes) {
  // A leading and a trailing quote come off independently; a lone quote leaves nothing, and
  // escaped inner quotes stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"", ""},         {"\"\"", ""},         {"plain", "plain"}, {"\"a\\\"b\"", "a\\\"b"},
      {"\"open", "open"}, {"close\"", "close"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(strip_quotes(text), expected) << text;
}

TEST(TextHelpers, DropCountsCharactersNotBytes) {
  EXPECT_EQ(drop_right("video.mp4", 4), "video");
  // .ass is four characters, so the CJK title stays whole; a count of five also drops 题, three
  // bytes.
  EXPECT_EQ(drop_right("视频标题.ass", 4), "视频标题");
  EXPECT_EQ(drop_right("视频标题.ass", 5), "视频标");
  // Two characters are six bytes here. A count past the length gives empty, and zero or a negative
  // count leaves the text whole.
  EXPECT_EQ(drop_left("中文abc", 2), "abc");
  EXPECT_EQ(drop_left("中文abc", 7), "");
  EXPECT_EQ(drop_right("中文abc", 5), "");
  EXPECT_EQ(drop_right("中文abc", 50), "");
  EXPECT_EQ(drop_left("abc", 0), "abc");
  EXPECT_EQ(drop_right("abc", -1), "abc");
}

TEST(TextHelpers, ReplaceMany) {
  // Pairs apply in order to the running result: a→b gives "bb", then b→c gives "cc".
  EXPECT_EQ(replace_many("ab", {{"a", "b"}, {"b", "c"}}), "cc");
  // Case is ignored by default, so both bc and BC are replaced.
  EXPECT_EQ(replace_many("Abc aBC", {{"bc", "-"}}), "A- a-");
  EXPECT_EQ(replace_many("Abc aBC", {{"bc", "-"}}, {.case_sensitive = true}), "A- aBC");
  // Replacement text is not searched again: a→aa on "aa" gives four a's and stops.
  EXPECT_EQ(replace_many("aa", {{"a", "aa"}}), "aaaa");
  EXPECT_EQ(replace_many("aaaa", {{"aa", "b"}}), "bb");
  // start is 1-based: from position 3 (y) only the second dot is replaced.
  EXPECT_EQ(replace_many("x.y.z", {{".", "/"}}, {.start = 3}), "x.y/z");
  EXPECT_EQ(replace_many("x.y.z", {{".", "/"}}, {.count = 1}), "x/y.z");
  // A pair with an empty search string is skipped, and the next pair still applies.
  EXPECT_EQ(replace_many("abc", {{"", "x"}, {"b", ""}}), "ac");
  EXPECT_EQ(replace_many("abc", {}), "abc");
  EXPECT_EQ(replace_many("标题：一", {{"：", ":"}}), "标题:一");
}

TEST(TextHelpers, CleanFileName) {
  const std::string title = "【4K】Part-1 (test): hello?  ";
  // Hyphen, parentheses, colon, question mark and trailing spaces go; 【】 stay.
  EXPECT_EQ(clean_file_name(title), "【4K】Part1 test hello");
  // With the second argument digits turn into CJK numerals one by one, as the "10 2.5" case shows,
  // where the dot is also dropped.
  EXPECT_EQ(clean_file_name(title, true), "【四K】Part一 test hello");
  EXPECT_EQ(clean_file_name("10 2.5", true), "一零 二五");
  EXPECT_EQ(clean_file_name(R"(a\b/c:d*e?f"g<h>i|j-k.l)m(n）o（p)"), "abcdefghijklmnop");
  // Control characters would end or garble a path.
  EXPECT_EQ(clean_file_name(std::string("a\nb\tc\0d\x7f", 9)), "abcd");
  // Dots are removed like the other marks, so a name made only of dots becomes empty.
  EXPECT_EQ(clean_file_name("..."), "");
}

TEST(TextHelpers, FormatDateTime) {
  const DateTime value{2021, 3, 5, 8, 4, 9};
  // Mode 1 gives the time, 2 the date, 3 both with a space between and 4 both joined without one;
  // other modes give empty. Each field is padded to two digits.
  EXPECT_EQ(format_date_time(value, "-", ":", 1), "08:04:09");
  EXPECT_EQ(format_date_time(value, "-", ":", 2), "2021-03-05");
  EXPECT_EQ(format_date_time(value, "-", ":", 3), "2021-03-05 08:04:09");
  EXPECT_EQ(format_date_time(value, "-", ":", 4), "2021-03-0508:04:09");
  EXPECT_EQ(format_date_time(value, "/", ".", 3), "2021/03/05 08.04.09");
  EXPECT_EQ(format_date_time(value, "-", ":", 0), "");
  EXPECT_EQ(format_date_time(value, "-", ":", 5), "");
  // A five-digit year is written whole.
  EXPECT_EQ(format_date_time({12345, 12, 31, 23, 59, 59}, "-", ":", 2), "12345-12-31");
}

TEST(TextHelpers, LocalDateTimeUsesTheLocalZone) {
  // TZ takes effect only after tzset; the variable stays set for later tests in the process.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // 2021-03-05 00:04:09 UTC.
  EXPECT_EQ(format_date_time(local_date_time(1614902649), "-", ":", 3), "2021-03-05 08:04:09");
  // Time zero shows the zone's eight-hour offset.
  EXPECT_EQ(format_date_time(local_date_time(0), "-", ":", 3), "1970-01-01 08:00:00");
}

TEST(TextHelpers, ExistenceTests) {
  test::TempDir dir;
  const std::string file = dir / "a.nfo";
  test::write_file(file, "x");
  const std::string dangling = dir / "link";
  // The link names an entry that is never created, so it dangles.
  ASSERT_EQ(symlink((dir / "gone").c_str(), dangling.c_str()), 0);

  EXPECT_TRUE(file_exists(file));
  EXPECT_FALSE(directory_exists(file));
  EXPECT_TRUE(directory_exists(dir.str()));
  EXPECT_FALSE(file_exists(dir.str()));
  EXPECT_FALSE(file_exists(dir / "missing"));
  EXPECT_FALSE(directory_exists(dir / "missing"));
  // A path below a regular file is not a file.
  EXPECT_FALSE(file_exists(file + "/below"));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(directory_exists(""));
  // A dangling link is an entry: writing through it must not be taken as safe.
  EXPECT_TRUE(file_exists(dangling));
  EXPECT_FALSE(directory_exists(dangling));
}

}  // namespace
}  // namespace pelmora
