/*
 * Tests danmaku_to_ass, which turns a comment XML document into an ASS subtitle script. The
 * helpers build XML from D records, run the converter with default or given settings, split the
 * output into its Dialogue lines, and read back the \move or \pos numbers and the shown text. The
 * tests pin down the exact header and events, which comments are filtered out, sort order,
 * durations, row placement, colours, time texts, text decoding and behaviour on damaged input. The
 * last test checks real comment files against an independent pugixml count of the comments that
 * should survive.
 */
#include "danmaku/danmaku_converter.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <regex>
#include <string>
#include <vector>

#include "danmaku/danmaku_settings.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "web/text_measure.h"

namespace pelmora {
namespace {

// Exact script header for default settings with cid 123456 and bid BV1xx411c7mD. It ends without
// CRLF: a conversion with no surviving comment equals it byte for byte, and each event is appended
// as "\r\n" followed by its Dialogue line.
const std::string kHeader =
    "[Script Info]\r\n"
    "Title: https://www.bilibili.com/video/,https://comment.bilibili.com/\r\n"
    "Original Script: [bid_BV1xx411c7mD],[cid_123456]$\r\n"
    "ScriptType: v4.00+\r\n"
    "Collisions: Normal\r\n"
    "PlayResX: 560\r\n"
    "PlayResY: 420\r\n"
    "Timer: 10.0000\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Fix,黑体,18,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,"
    "1,1.00,0.00,2,30,30,30,0\r\n"
    "Style: R2L,黑体,25,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,"
    "1,1.00,0.00,2,30,30,30,0\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// One comment to write into the XML. The time is kept as text so tests can feed unusual number
// forms. Mode "1" is a scrolling comment, and colour 16777215 is 0xFFFFFF, white.
struct D {
  std::string time;
  std::string mode = "1";
  std::string text;
  std::string colour = "16777215";
};

// Builds a nine-field p attribute: time, mode, size 25 and colour, then fixed filler fields. The
// text goes in unescaped, so callers write entities such as &amp; themselves.
std::string element(const D& d) {
  return "<d p=\"" + d.time + "," + d.mode + ",25," + d.colour +
         ",1600000000,0,2c6abba1,13866368281083904,10\">" + d.text + "</d>";
}

// Wraps the elements in an <i> root after the chatserver, chatid, maxlimit and source children
// that a downloaded file carries.
std::string xml_of(const std::vector<D>& comments) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>"
      "<chatid>123456</chatid><maxlimit>3000</maxlimit><source>k-v</source>";
  for (const D& d : comments) xml += element(d);
  return xml + "</i>";
}

// The cid and bid here are the ones kHeader's Original Script line expects.
std::string convert(const std::string& xml, const DanmakuSettings& settings = {}) {
  return danmaku_to_ass(xml, "123456", "BV1xx411c7mD", settings);
}

// The event lines (without "Dialogue: ") of a conversion.
std::vector<std::string> events(std::string_view ass) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Uses <= so a last line without a trailing CRLF is still read. When no CRLF remains, end
  // becomes size and start moves to size + 2, which ends the loop.
  while (start <= ass.size()) {
    std::size_t end = ass.find("\r\n", start);
    if (end == std::string_view::npos)
      end = ass.size();
    const std::string_view line = ass.substr(start, end - start);
    // Keeps only lines that begin with "Dialogue: " and strips that 10-character prefix, so header
    // lines never count as events.
    if (line.substr(0, 10) == "Dialogue: ")
      lines.emplace_back(line.substr(10));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> events_of(const std::vector<D>& comments,
                                   const DanmakuSettings& settings = {}) {
  return events(convert(xml_of(comments), settings));
}

// Numbers of a \move or \pos tag: "{\move(610,52,-50,52)}" gives 610 52 -50 52.
std::vector<long> tag_numbers(const std::string& line) {
  // Captures everything between the parentheses of the first \move( or \pos( tag in the line.
  static const std::regex kTag(R"(\{\\(?:move|pos)\(([^)]*)\))");
  std::smatch match;
  std::vector<long> numbers;
  // A line with no such tag gives an empty vector; scroll_rows turns that into -1.
  if (!std::regex_search(line, match, kTag))
    return numbers;
  const std::string inside = match[1];
  std::size_t start = 0;
  while (start <= inside.size()) {
    std::size_t comma = inside.find(',', start);
    if (comma == std::string::npos)
      comma = inside.size();
    // std::stol throws on a field that is not a number, which fails the test instead of going
    // unnoticed.
    numbers.push_back(std::stol(inside.substr(start, comma - start)));
    start = comma + 1;
  }
  return numbers;
}

std::string text_of(const std::string& line) {
  // Everything after the first '}', that is after the override block. With no '}', npos + 1 wraps
  // to 0 and the whole line comes back.
  return line.substr(line.find('}') + 1);
}

TEST(DanmakuToAss, WorkedExampleLine) {
  // 5.123 s shows as 0:00:05.12 and ends 16 s later. The 5-byte text starts at x 610 = 560 + 5 ×
  // 10 and ends at -50 = -(5 × 10), on row 1 at y 52.
  const std::string ass = convert(xml_of({{"5.12300", "1", "hello"}}));
  EXPECT_EQ(ass, kHeader +
                     "\r\nDialogue: 0,0:00:05.12,0:00:21.12,R2L,,20,20,2,,"
                     "{\\move(610,52,-50,52)}hello");
}

TEST(DanmakuToAss, WithoutUsableCommentsGivesTheHeaderAlone) {
  // Covers empty input, non-XML, an HTML error page, a file without comments, a file whose
  // comments are all filtered out (a mode-7 one and the run "666"), and a p attribute of only
  // seven fields.
  for (const std::string& xml :
       {std::string(), std::string("not xml at all"),
        std::string("<html><body>404 Not Found</body></html>"), xml_of({}),
        xml_of({{"1.00000", "7", "[0,0,\"1-1\",4.5,\"positioned\"]"}, {"2.00000", "1", "666"}}),
        std::string("<i><d p=\"1.00000,1,25,16777215,0,0,abc\">seven fields</d></i>")}) {
    // Equality with kHeader shows that failures give neither an event nor a trailing CRLF.
    EXPECT_EQ(convert(xml), kHeader) << xml;
  }
}

// Five real scrolling comments; the longest (38 bytes) is dropped.
TEST(DanmakuToAss, SmallestRealFileWholeOutput) {
  // The sample service's comment file of cid 25800000012 (biliass-corpus 18678311.xml).
  const std::string xml = test::read_file(PELMORA_SAMPLE_DATA_DIR "/danmaku/25800000012.xml");
  // Fails here when the sample file is missing, instead of later comparing against a header-only
  // script.
  ASSERT_FALSE(xml.empty());
  const std::string ass = danmaku_to_ass(xml, "18678311", "BV1Ks411k7dp", DanmakuSettings{});
  // 31 is the length of "[bid_BV1xx411c7mD],[cid_123456]", so only the bid/cid part of the header
  // is swapped. Each move starts at 560 + 10 per GBK byte: nine CJK characters are 18 bytes, so
  // 740. The y values 52, 26, 104, 78 are rows 1 to 4.
  const std::string expected_header = std::string(kHeader).replace(
      kHeader.find("[bid_BV1xx411c7mD],[cid_123456]"), 31, "[bid_BV1Ks411k7dp],[cid_18678311]");
  EXPECT_EQ(ass, expected_header +
                     "\r\nDialogue: 0,0:00:17.23,0:00:33.23,R2L,,20,20,2,,"
                     "{\\move(740,52,-180,52)}树苗这么强一定要削"
                     "\r\nDialogue: 0,0:00:18.95,0:00:34.95,R2L,,20,20,2,,"
                     "{\\move(730,26,-170,26)}要红卡的   散了吧"
                     "\r\nDialogue: 0,0:00:22.01,0:00:38.01,R2L,,20,20,2,,"
                     "{\\move(720,104,-160,104)}前面的站住(滑稽)"
                     "\r\nDialogue: 0,0:00:42.92,0:00:58.92,R2L,,20,20,2,,"
                     "{\\move(670,78,-110,78)}剑18w卡住了");
}

TEST(DanmakuToAss, SortsByTimeKeepingDocumentOrderForEqualTimes) {
  // Three comments share 3.5 s in modes 1, 5, 1. They must keep their document order across modes,
  // and the mode-4 comment at 1.25 s comes first.
  const auto lines = events_of({{"9.00000", "1", "late"},
                                {"3.50000", "1", "first"},
                                {"3.50000", "5", "second"},
                                {"3.50000", "1", "third"},
                                {"1.25000", "4", "earliest"}});
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> expected = {"earliest", "first", "second", "third", "late"};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(text_of(lines[i]), expected[i]);

  // A file of many comments (sorted otherwise than a handful): times out of
  // order with many repeats, negative ones, and -0 equal to 0.
  std::vector<D> many;
  std::vector<std::pair<double, std::string>> expected_order;
  // Times are (i × 37) mod 50 plus .5, repeating every 50 comments. i = 7, 67, 127, 187, 247
  // become negative, i = 13 and 213 become "-0", and i = 113 becomes "0".
  for (int i = 0; i < 300; ++i) {
    std::string time = std::to_string((i * 37) % 50) + ".5";
    if (i % 60 == 7)
      time = "-" + time;
    if (i % 100 == 13)
      time = i % 200 == 13 ? "-0" : "0";
    const std::string text = "t" + std::to_string(i);
    many.push_back({time, "1", text});
    expected_order.emplace_back(std::stod(time), text);
  }
  // stable_sort with < treats -0 and 0 as equal, so the expected order keeps document order among
  // them, as it does for every repeated time.
  std::stable_sort(expected_order.begin(), expected_order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto sorted = events_of(many);
  ASSERT_EQ(sorted.size(), many.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    EXPECT_EQ(text_of(sorted[i]), expected_order[i].second) << i;

  // Times that single precision cannot tell apart are equal: document order.
  const auto close = events_of({{"16777217", "1", "ab"}, {"16777216", "1", "cd"}});
  ASSERT_EQ(close.size(), 2u);
  EXPECT_EQ(text_of(close[0]), "ab");
  EXPECT_EQ(text_of(close[1]), "cd");
}

TEST(DanmakuToAss, FilterRules) {
  struct Case {
    std::string mode;
    std::string text;
    bool kept;
  };
  const std::string thirty(30, 'x');
  // The default blocked words are matched against the whole text and are case-sensitive: "yyds" is
  // dropped but "Yyds" and "打卡了" stay. A text made of one character repeated, even once ("好"), is
  // dropped in every mode. Scrolling modes allow at most 30 GBK bytes, with CJK counting 2. Modes
  // 0, 7, 8 and 9 never survive.
  const std::vector<Case> cases = {
      {"1", "666", false},
      {"1", "yyds", false},
      {"1", "YYDS", false},
      {"1", "Yyds", true},
      {"1", "打卡", false},
      {"1", "打卡了", true},
      {"5", "yyds", true},  // blocked words apply to scrolling comments only
      {"4", "打卡", true},
      {"5", "666", false},  // but a run of one character is dropped in every mode
      {"1", "哈哈哈哈", false},
      {"4", "哈哈哈哈", false},
      {"5", "哈哈哈哈", false},
      {"1", "好", false},
      {"5", "好", false},
      {"4", "a", false},
      {"1", "abab", true},
      {"1", thirty.substr(1) + "y", true},              // 30 bytes
      {"1", thirty + "y", false},                       // 31 bytes
      {"1", "一二三四五六七八九十一二三四五", true},    // 30 bytes
      {"1", "一二三四五六七八九十一二三四五x", false},  // 31 bytes
      {"5", thirty + thirty + "top comments have no length limit", true},
      {"4", thirty + thirty + "nor do bottom ones", true},
      {"6", "666", false},
      {"2", thirty + "y", false},
      {"3", "ok then", true},
      {"7", "[0,0,\"1-1\",4.5,\"positioned\"]", false},
      {"8", "code comment", false},
      {"9", "special comment", false},
      {"0", "unknown mode", false},
  };
  for (const Case& c : cases) {
    // Each case converts alone at 1 s, so the only thing that decides the event count is the
    // filter.
    const auto lines = events_of({{"1.00000", c.mode, c.text}});
    EXPECT_EQ(lines.size(), c.kept ? 1u : 0u) << "mode " << c.mode << " text " << c.text;
  }
}

TEST(DanmakuToAss, BlockedWordsComeFromTheSettings) {
  DanmakuSettings settings;
  // Commas and CRLF both separate words. The new list replaces the defaults, which is why "yyds"
  // survives below.
  settings.blocked_words = split_blocked_words("hello,再见\r\nbye");
  EXPECT_EQ(settings.blocked_words, (std::vector<std::string>{"hello", "再见", "bye"}));
  const auto lines = events_of({{"1.00000", "1", "hello"},
                                {"2.00000", "1", "yyds"},
                                {"3.00000", "1", "再见"},
                                {"4.00000", "1", "bye"},
                                {"5.00000", "5", "hello"}},
                               settings);
  // "hello", "再见" and "bye" are dropped as scrolling comments. The mode-5 "hello" stays because
  // blocked words apply to scrolling comments only.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text_of(lines[0]), "yyds");
  EXPECT_EQ(text_of(lines[1]), "hello");
}

TEST(DanmakuToAss, DurationsFollowTheTextLength) {
  struct Case {
    std::string mode;
    std::string text;
    std::string end;
  };
  // Scrolling durations by GBK width: 21 bytes or fewer take 16 s, 22 take 17 s, 25 take 20 s and
  // 30 take 24 s. Modes 4 and 5 always take 4 s, whatever their length.
  const std::vector<Case> cases = {
      {"1", std::string(20, 'a') + "b", "0:00:26.50"},  // 21 bytes: 16 s
      {"1", std::string(24, 'a') + "b", "0:00:30.50"},  // 25: 20 s
      {"1", std::string(29, 'a') + "b", "0:00:34.50"},  // 30: 24 s
      {"1", "ab", "0:00:26.50"},                        // short: 16 s
      {"1", "一二三四五六七八九十一", "0:00:27.50"},    // 22: 17 s
      {"6", std::string(24, 'a') + "b", "0:00:30.50"},  // like mode 1
      {"5", std::string(29, 'a') + "b", "0:00:14.50"},  // fixed: 4 s
      {"4", "ab", "0:00:14.50"},
  };
  for (const Case& c : cases) {
    const auto lines = events_of({{"10.50000", c.mode, c.text}});
    ASSERT_EQ(lines.size(), 1u) << c.text;
    // The first 24 characters cover the layer, start and end fields. For example,
    // "0,0:00:10.50,0:00:26.50," ends at 10.5 + 16 s.
    EXPECT_EQ(lines[0].substr(0, 24), "0,0:00:10.50," + c.end + ",") << c.text;
  }
}

TEST(DanmakuToAss, TopAndBottomRowsAndColours) {
  // Colours are decimal RGB and come out as ASS BGR hex: 16711680 = 0xFF0000 gives 0000FF, 65280
  // gives 00FF00, and 1193046 = 0x123456 gives 563412.
  const auto lines = events_of({{"1.00000", "5", "top one", "16711680"},
                                {"2.00000", "4", "bottom one", "16777215"},
                                {"3.00000", "5", "top two", "255"},
                                {"4.00000", "4", "bottom two", "65280"},
                                {"5.00000", "5", "top three", "0"},
                                {"6.00000", "4", "bottom three", "1193046"},
                                {"7.00000", "4", "bottom four"},
                                {"8.00000", "5", "top four"},
                                {"9.00000", "5", "top five"},
                                {"10.00000", "5", "top six"}});
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "0,0:00:01.00,0:00:05.00,Fix,,20,20,2,,{\\pos(280,19)\\c&H0000FF}top one");
  EXPECT_EQ(lines[1],
            "0,0:00:02.00,0:00:06.00,Fix,,20,20,2,,{\\pos(280,412)\\c&HFFFFFF}bottom one");
  // Top rows go down from y 19 in steps of 19 (19, 38, 57, 76, 95), and bottom rows go up from 412
  // in steps of 19. In this sequence the sixth top returns to 19 and the fourth bottom to 412.
  // Every fixed comment is centred at x 280.
  const std::vector<long> ys = {19, 412, 38, 393, 57, 374, 412, 76, 95, 19};
  const std::vector<std::string> colours = {"0000FF", "FFFFFF", "FF0000", "00FF00", "000000",
                                            "563412", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(tag_numbers(lines[i]), (std::vector<long>{280, ys[i]})) << lines[i];
    EXPECT_NE(lines[i].find("\\c&H" + colours[i] + "}"), std::string::npos) << lines[i];
  }
}

// Gives one entry per line: the start y of a four-number \move, or -1 for a two-number \pos
// (fixed) line or a line without a tag.
std::vector<long> scroll_rows(const std::vector<std::string>& lines) {
  std::vector<long> rows;
  for (const std::string& line : lines) {
    const auto numbers = tag_numbers(line);
    rows.push_back(numbers.size() == 4 ? numbers[1] : -1);
  }
  return rows;
}

// y of row number r with size 25: 52, 26, 104, 78, ...
long row_y(int r) {
  // Rows are swapped in pairs: r = 1 → 52, 2 → 26, 3 → 104, 4 → 78, 5 → 156. Each odd row sits one
  // row below the even row after it.
  return (r % 2 == 1 ? r + 1 : r - 1) * 26;
}

// `survivors` scrolling comments from 0.5 s to `last` s, plus `dropped`
// positioned comments that still count in the density.
std::vector<D> row_comments(int survivors, const std::string& last, int dropped) {
  std::vector<D> comments;
  // All but one comment sit at 0.5 s. The last one's time sets the span used for the density.
  for (int i = 0; i < survivors - 1; ++i) {
    comments.push_back({"0.50000", "1", "row " + std::to_string(i)});
  }
  comments.push_back({last, "1", "last"});
  // Mode-7 comments are filtered out of the output but still count as elements in the density.
  for (int i = 0; i < dropped; ++i) comments.push_back({"0.10000", "7", "[]"});
  return comments;
}

TEST(DanmakuToAss, RowsRestartAtTheLimitOfTheDensity) {
  struct Case {
    int survivors;
    std::string last;
    int dropped;
    int limit;
  };
  // With density 6 the limit is 19 rows, so 19/2 gives 9, 19/4 gives 4, and three quarters of 19
  // gives 14. The comments give the density each case produces.
  const std::vector<Case> cases = {
      {100, "50.30000", 0, 9},    // density 2: base / 2
      {40, "50.30000", 110, 14},  // 150 elements / 50 s = 3: base / 4 * 3
      {30, "60.00000", 0, 4},     // density 0: base / 4
      {30, "0.90000", 0, 4},      // last time 0 counts as density below 1
      {60, "10.00000", 0, 19},    // density 6: base
  };
  for (const Case& c : cases) {
    const auto rows = scroll_rows(events_of(row_comments(c.survivors, c.last, c.dropped)));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.survivors));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Comment i takes row (i mod limit) + 1. With limit 9, the tenth comment goes back to row 1
      // at y 52.
      ASSERT_EQ(rows[i], row_y(static_cast<int>(i % c.limit) + 1))
          << "limit " << c.limit << " i " << i;
    }
  }
}

TEST(DanmakuToAss, FixedCommentsUseUpRowNumbers) {
  const auto lines = events_of({{"1.00000", "1", "ab"},
                                {"2.00000", "5", "top"},
                                {"3.00000", "1", "cd"},
                                {"4.00000", "4", "bottom"},
                                {"5.00000", "1", "ef"}});
  // The top and bottom comments take row numbers 2 and 4, so the scrolling ones land on rows 1, 3
  // and 5 (y 52, 104, 156).
  EXPECT_EQ(scroll_rows(lines), (std::vector<long>{52, -1, 104, -1, 156}));
}

TEST(DanmakuToAss, SizesAndStyleLineFromTheSettings) {
  DanmakuSettings settings;
  settings.scroll_size = 30;
  settings.fixed_size = 20;
  // "大小参数" is replaced by the size of each style: fixed_size for the Fix line and scroll_size for
  // the R2L line. The style name is set per line as well.
  settings.style_line = "Style: R2L,Sans,大小参数,&H00FFFFFF,大小参数";
  settings.video_page_origin = "http://127.0.0.1:8080";
  settings.comment_origin = "http://127.0.0.1:8081";
  const std::string ass =
      convert(xml_of({{"1.00000", "1", "ab"}, {"2.00000", "5", "cd"}}), settings);
  EXPECT_NE(ass.find("\r\nTitle: http://127.0.0.1:8080/video/,http://127.0.0.1:8081/\r\n"),
            std::string::npos);
  EXPECT_NE(ass.find("\r\nStyle: Fix,Sans,20,&H00FFFFFF,20\r\nStyle: R2L,Sans,30,&H00FFFFFF,30\r\n"
                     "\r\n[Events]\r\n"),
            std::string::npos);
  const auto lines = events(ass);
  ASSERT_EQ(lines.size(), 2u);
  // At size 30 the row 1 y is 62, and at fixed size 20 the top y is 21, against 52 and 19 at the
  // default 25 and 18. The x offset stays 10 per byte for "ab": 580 and -20.
  EXPECT_EQ(tag_numbers(lines[0]), (std::vector<long>{580, 62, -20, 62}));
  EXPECT_EQ(tag_numbers(lines[1]), (std::vector<long>{280, 21}));
}

TEST(DanmakuToAss, SettingsFromThePreferences) {
  DanmakuPreferences preferences = default_settings().danmaku;
  preferences.scroll_size = 30;
  preferences.fixed_size = 12;
  ServiceHosts hosts;
  hosts.video_page_host = "video.example";
  hosts.comment_host = "http://127.0.0.1:9000";
  DanmakuSettings settings = danmaku_settings_from(preferences, hosts);
  EXPECT_EQ(settings.scroll_size, 30);
  EXPECT_EQ(settings.fixed_size, 12);
  EXPECT_EQ(settings.style_line, kDefaultDanmakuStyle);
  // The default blocked-word list has 26 entries, from "1" to "?", and equals what a default-built
  // DanmakuSettings holds.
  EXPECT_EQ(settings.blocked_words.size(), 26u);
  EXPECT_EQ(settings.blocked_words.front(), "1");
  EXPECT_EQ(settings.blocked_words.back(), "?");
  EXPECT_EQ(settings.video_page_origin, "https://video.example");
  EXPECT_EQ(settings.comment_origin, "http://127.0.0.1:9000");
  EXPECT_EQ(DanmakuSettings{}.blocked_words, settings.blocked_words);

  // An empty style line falls back to kDefaultDanmakuStyle, and the blocked-words text is split
  // into a list.
  preferences.style_line = "";
  preferences.blocked_words = "甲,乙";
  settings = danmaku_settings_from(preferences, hosts);
  EXPECT_EQ(settings.style_line, kDefaultDanmakuStyle);
  EXPECT_EQ(settings.blocked_words, (std::vector<std::string>{"甲", "乙"}));
}

TEST(DanmakuToAss, TimeTexts) {
  // The first argument is whole seconds, the second the two centisecond digits. Hours are neither
  // padded nor capped at 24: 3725 s = 1 h 2 min 5 s.
  EXPECT_EQ(ass_time_text(3725, "45"), "1:02:05.45");
  EXPECT_EQ(ass_time_text(0, "00"), "0:00:00.00");
  EXPECT_EQ(ass_time_text(35999, "99"), "9:59:59.99");
  EXPECT_EQ(ass_time_text(36125, "45"), "10:02:05.45");
  EXPECT_EQ(ass_time_text(90000, "50"), "25:00:00.50");

  struct Case {
    std::string time;
    std::string start;
    std::string end;
  };
  // Fractions are cut, not rounded: 35990.99999 gives .99, and its end of +16 s rolls over to
  // 10:00:06.99. Missing decimals become zeros, and "1e3" reads as 1 s. The two huge inputs both
  // give 277777777:46:40, which is 10^12 seconds.
  const std::vector<Case> cases = {
      {"3725.45600", "1:02:05.45", "1:02:21.45"},
      {"36125.45000", "10:02:05.45", "10:02:21.45"},
      {"35990.99999", "9:59:50.99", "10:00:06.99"},
      {"90000.50000", "25:00:00.50", "25:00:16.50"},
      {"12.3", "0:00:12.30", "0:00:28.30"},  // older files write fewer decimals
      {"12", "0:00:12.00", "0:00:28.00"},
      {"-3.50000", "0:00:00.50", "0:00:16.50"},
      // Forms at the edges of the plain digits-and-point reading.
      {".5", "0:00:00.50", "0:00:16.50"},
      {"12.", "0:00:12.00", "0:00:28.00"},
      {"007.25", "0:00:07.25", "0:00:23.25"},
      {"1e3", "0:00:01.00", "0:00:17.00"},
      {"999999999999999", "277777777:46:40.00", "277777777:46:56.00"},
      {"99999999999999999", "277777777:46:40.00", "277777777:46:56.00"},
  };
  for (const Case& c : cases) {
    const auto lines = events_of({{c.time, "1", "ab"}});
    ASSERT_EQ(lines.size(), 1u);
    // Keeps the layer, start and end fields, up to the style name.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(",R2L")), "0," + c.start + "," + c.end) << c.time;
  }
}

TEST(DanmakuToAss, TextIsDecodedMeasuredThenShownWithoutDotsAndQuestionMarks) {
  // XML entities and numeric references are decoded before use, including &#13;. A single CR or a
  // CRLF pair each become one \N.
  const auto lines = events_of({{"1.00000", "1", "a&amp;b&lt;c&gt;&quot;"},
                                {"2.00000", "1", "why?. ok.."},
                                {"3.00000", "1", "&#x4F60;&#22909;"},
                                {"4.00000", "1", "两行\n文字"},
                                {"5.00000", "1", "$位$置$ {\\b1}x"},
                                {"6.00000", "1", "回车&#13;两行"},
                                {"7.00000", "5", "回车&#13;&#10;换行&#x0D;三行"}});
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(text_of(lines[0]), "a&b<c>\"");
  // "a&b<c>\"" is 7 bytes after decoding, so the move runs from 560 + 70 to -70.
  EXPECT_EQ(tag_numbers(lines[0]), (std::vector<long>{630, 52, -70, 52}));
  EXPECT_EQ(text_of(lines[1]), "why ok");
  // "why?. ok.." is 10 bytes before dots and question marks are removed, so x is 660 even though
  // "why ok" is shown.
  EXPECT_EQ(tag_numbers(lines[1])[0], 660);  // 10 bytes, measured before removal
  EXPECT_EQ(text_of(lines[2]), "你好");
  EXPECT_EQ(text_of(lines[3]), "两行\\N文字");
  // The text itself contains '}', so text_of would cut too late. The shown text is taken after the
  // tag's ")}" instead, which proves "$" and "{\b1}" pass through unchanged.
  EXPECT_EQ(lines[4].substr(lines[4].find(")}") + 2), "$位$置$ {\\b1}x");
  // A CR written as a character reference is a line break too, never a raw one
  // that would end the event line.
  EXPECT_EQ(text_of(lines[5]), "回车\\N两行");
  EXPECT_EQ(text_of(lines[6]), "回车\\N换行\\N三行");
}

TEST(DanmakuToAss, OlderEightFieldElementsAreRead) {
  // Eight-field p attributes are accepted: the rejection point is below eight.
  const std::string xml =
      "<i><d p=\"5.12300,1,25,16777215,1312345678,0,abcdef12,123\">hello</d>"
      "<d p=\"6.00000,5,25,255,1312345678,0,abcdef12,124\">top</d></i>";
  const auto lines = events(convert(xml));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0,0:00:05.12,0:00:21.12,R2L,,20,20,2,,{\\move(610,52,-50,52)}hello");
  // Colour 255 is blue in RGB and becomes &HFF0000 in BGR order.
  EXPECT_EQ(lines[1], "0,0:00:06.00,0:00:10.00,Fix,,20,20,2,,{\\pos(280,19)\\c&HFF0000}top");
}

TEST(DanmakuToAss, ScrollingModesTwoThreeAndSixMoveLikeModeOne) {
  for (const std::string mode : {"2", "3", "6"}) {
    const auto lines = events_of({{"5.12300", mode, "hello"}});
    ASSERT_EQ(lines.size(), 1u) << mode;
    // Same output as the mode-1 worked example, style and \move included.
    EXPECT_EQ(lines[0], "0,0:00:05.12,0:00:21.12,R2L,,20,20,2,,{\\move(610,52,-50,52)}hello");
  }
}

TEST(DanmakuToAss, DamagedInputStillGivesSoundOutput) {
  // Cut off mid-element: the complete comments before the cut are kept.
  std::string cut = xml_of({{"1.00000", "1", "ab"}, {"2.00000", "1", "cd"}});
  // Removing the last 12 bytes cuts off `">cd</d></i>`, leaving the second element inside its
  // start tag. Only "ab" survives.
  cut.resize(cut.size() - 12);
  EXPECT_EQ(events(convert(cut)).size(), 1u);

  // Invalid UTF-8 is replaced, never passed on.
  const std::string ass = convert(xml_of({{"1.00000", "1", "a\xff\xfe b"}}));
  const auto lines = events(ass);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(text_of(lines[0]).find('\xff'), std::string::npos);
  // EF BF BD is U+FFFD in UTF-8, the replacement character.
  EXPECT_NE(text_of(lines[0]).find("\xEF\xBF\xBD"), std::string::npos);
}

// Independent reading of a real file: which comments should become events.
int expected_survivors(const std::string& path, const DanmakuSettings& settings) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(path.c_str()));
  int survivors = 0;
  // Reads with pugixml, which decodes entities itself, so the text seen here matches what the
  // converter measures.
  for (const pugi::xml_node d : document.child("i").children("d")) {
    const std::string p = d.attribute("p").value();
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= p.size()) {
      std::size_t comma = p.find(',', start);
      if (comma == std::string::npos)
        comma = p.size();
      fields.push_back(p.substr(start, comma - start));
      start = comma + 1;
    }
    // Fewer than eight fields are skipped, matching the converter's seven-field rejection.
    if (fields.size() < 8)
      continue;
    const std::string text = d.text().get();
    const auto characters = split_characters(text);
    bool run = true;
    // An empty text has no characters, so run stays true and it is skipped like a one-character
    // run.
    for (const std::string& c : characters) run = run && c == characters.front();
    if (run)
      continue;
    const std::string& mode = fields[1];
    // Fixed modes 4 and 5 survive without blocked-word or length checks. Modes other than 1 to 6
    // fall through and are not counted.
    if (mode == "4" || mode == "5") {
      ++survivors;
    } else if (mode == "1" || mode == "2" || mode == "3" || mode == "6") {
      bool blocked = false;
      for (const std::string& word : settings.blocked_words) blocked = blocked || word == text;
      if (!blocked && gbk_width(text) <= 30)
        ++survivors;
    }
  }
  return survivors;
}

// Two real files of the sample service (biliass-corpus 18678311, DanmakuFactory's
// danmaku01: 1 200 comments) and one of ours, mixed_modes.xml: 34 comments out
// of time order in modes 1, 4, 5 and 7, positioned mode-7 comments whose JSON
// has null fields (a null lifetime among them), black comments, entities,
// characters outside GBK, blocked words, runs and the 30-byte edge.
TEST(DanmakuToAss, CommentFilesGiveWellFormedEvents) {
  // Groups 1 to 4 capture the start time. A scrolling event must \move to a negative x, and a
  // fixed one must sit at x 280 with a six-digit colour. Some text without CR or LF must follow.
  static const std::regex kEvent(
      R"(0,(\d+):(\d\d):(\d\d)\.(\d\d),\d+:\d\d:\d\d\.\d\d,)"
      R"((R2L,,20,20,2,,\{\\move\(\d+,\d+,-\d+,\d+\)\}|Fix,,20,20,2,,\{\\pos\(280,\d+\)\\c&H[0-9A-F]{6}\})[^\r\n]+)");
  const DanmakuSettings settings;
  const std::string mixed = PELMORA_SOURCE_DIR "/tests/danmaku/data/mixed_modes.xml";
  for (const std::string& path :
       {mixed, std::string(PELMORA_SAMPLE_DATA_DIR "/danmaku/25800000012.xml"),
        std::string(PELMORA_SAMPLE_DATA_DIR "/danmaku/25800001001.xml")}) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string xml = test::read_file(path);
    ASSERT_FALSE(xml.empty()) << path;
    const std::string ass = danmaku_to_ass(xml, "1", "BV1", settings);
    // rfind at position 0 is a prefix test: output that starts with anything else, such as a
    // byte-order mark, fails.
    EXPECT_EQ(ass.rfind("[Script Info]\r\n", 0), 0u) << name;  // no byte-order mark
    const auto lines = events(ass);
    EXPECT_EQ(static_cast<int>(lines.size()), expected_survivors(path, settings)) << name;
    EXPECT_GT(lines.size(), 0u);
    long previous = -1;
    for (const std::string& line : lines) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, kEvent)) << name << ": " << line;
      // Start time in centiseconds: 0:00:17.23 gives 17 × 100 + 23 = 1723.
      const long start = std::stol(match[1]) * 360000 + std::stol(match[2]) * 6000 +
                         std::stol(match[3]) * 100 + std::stol(match[4]);
      // Starts must never decrease, which checks the sort on real data.
      EXPECT_GE(start, previous) << name << ": " << line;
      previous = start;
    }
    // Neither a blank line between the header and the events nor a trailing CRLF is allowed.
    EXPECT_EQ(ass.find("\r\n\r\nDialogue"), std::string::npos);
    EXPECT_NE(ass.substr(ass.size() - 2), "\r\n");
    if (path == mixed) {
      // Nothing after the null-field mode-7 comments is lost, black stays black.
      EXPECT_EQ(lines.size(), 21u);
      EXPECT_NE(ass.find("\\c&H000000}黑色的底部字幕"), std::string::npos);
      EXPECT_NE(ass.find("}a >< b"), std::string::npos);
      EXPECT_NE(ass.find("}🎉🎉 完结撒花 🎉🎉"), std::string::npos);
      EXPECT_NE(ass.find("}下次一定"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace pelmora
