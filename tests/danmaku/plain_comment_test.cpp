// The one-pass reading of the common comment shape takes an element only
// where the XML parser would read the same p value and text from it.
#include "danmaku/plain_comment.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pelmora {
namespace {

struct ParsedComment {
  std::string p;
  std::string text;
};

// The element as the converter has the parser read it.
std::optional<ParsedComment> parsed(const std::string& element) {
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(
      element.data(), element.size(),
      pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_fragment, pugi::encoding_utf8);
  const pugi::xml_node d = document.first_child();
  if (!result || std::string_view(d.name()) != "d")
    return std::nullopt;
  return ParsedComment{d.attribute("p").value(), d.child_value()};
}

std::vector<std::uint32_t> first_commas(std::string_view p) {
  std::vector<std::uint32_t> commas;
  for (std::size_t at = p.find(','); at != std::string_view::npos && commas.size() < 7;
       at = p.find(',', at + 1)) {
    commas.push_back(static_cast<std::uint32_t>(at));
  }
  return commas;
}

// Taken: as the parser reads it, whatever follows it, and never from a part
// of it. Left: the parser's to read.
void expect_read_as_the_parser_reads(const std::string& element, bool taken) {
  SCOPED_TRACE(element);
  PlainComment comment;
  const std::string followed = element + "<d p=\"9,1,25,0,0,0,0,0\">x</d>";
  ASSERT_EQ(read_plain_comment(followed, comment), taken);
  if (!taken)
    return;
  const std::optional<ParsedComment> expected = parsed(element);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(comment.size, element.size());
  EXPECT_EQ(comment.p, expected->p);
  EXPECT_EQ(comment.text, expected->text);
  EXPECT_EQ(std::vector<std::uint32_t>(comment.commas.begin(),
                                       comment.commas.begin() + comment.comma_count),
            first_commas(comment.p));
  EXPECT_EQ(comment.text_marks, comment.text.find_first_of(".?") != std::string_view::npos);
  // Cut anywhere, the element is not taken, and nothing past the cut is read
  // (the sanitizers watch the end of each exactly sized copy).
  for (std::size_t size = 0; size < element.size(); ++size) {
    const std::vector<char> cut(element.begin(), element.begin() + static_cast<long>(size));
    EXPECT_FALSE(read_plain_comment(std::string_view(cut.data(), cut.size()), comment)) << size;
  }
}

TEST(PlainComment, TakesOnlyWhatTheParserReadsTheSame) {
  const std::string p = "<d p=\"12.34500,1,25,16777215,1600000000,0,2c6abba1,1,10\">";
  struct Case {
    std::string element;
    bool taken;
  };
  const std::vector<Case> cases = {
      {p + "你好</d>", true},
      {p + "</d>", true},
      {p + "  前有空格 </d>", true},
      {p + "a>b \"引号\" 'x' ]]> a,b,c</d>", true},
      {p + "why?. ok..</d>", true},
      {p + "\xff\xfe 坏的</d>", true},
      {"<d p=\"1,1,25,0,0,0,0,0>\">值里的尖括号</d>", true},
      {"<d p=\"1,2,3\">字段少</d>", true},
      {"<d p=\"\">空的值</d>", true},
      {p + "   </d>", false},  // the parser drops a text of spaces
      {p + "a&amp;b</d>", false},
      {"<d p=\"1&#44;1,25,0,0,0,0,0\">x</d>", false},
      {p + "制\t表</d>", false},
      {p + "两\r\n行</d>", false},
      {p + "两\n行</d>", false},
      {p + "控\x01制</d>", false},
      {p + "前面<b>中</b></d>", false},
      {"<d p=\"1,1,25,0,0,<0,0,0\">x</d>", false},
      {"<d p='1,1,25,0,0,0,0,0'>x</d>", false},
      {"<d p=\"1,1,25,0,0,0,0,0\" >x</d>", false},
      {"<d p=\"1,1,25,0,0,0,0,0\" id=\"2\">x</d>", false},
      {"<d  p=\"1,1,25,0,0,0,0,0\">x</d>", false},
      {p + "x</d >", false},
      {p + "x</dd>", false},
      {p + "x<![CDATA[y]]></d>", false},
  };
  for (const Case& c : cases) expect_read_as_the_parser_reads(c.element, c.taken);
}

// Values and texts of every length across the sixteen-byte steps of the
// scan, with commas, marks and markup at each place a step can put them.
TEST(PlainComment, EveryLengthAndPlace) {
  for (std::size_t value = 0; value <= 40; ++value) {
    for (std::size_t text = 0; text <= 36; ++text) {
      std::string p;
      for (std::size_t i = 0; i < value; ++i)
        p += i % 5 == 4 ? ',' : static_cast<char>('0' + i % 10);
      std::string shown;
      for (std::size_t i = 0; i < text; ++i)
        shown += i % 7 == 6 ? '.' : static_cast<char>('a' + i % 26);
      expect_read_as_the_parser_reads("<d p=\"" + p + "\">" + shown + "</d>", true);
      if (value > 0)
        expect_read_as_the_parser_reads(
            "<d p=\"" + p.substr(0, value - 1) + "&\">" + shown + "</d>", false);
      if (text > 0)
        expect_read_as_the_parser_reads(
            "<d p=\"" + p + "\">" + shown.substr(0, text - 1) + "\n</d>", false);
    }
  }
}

}  // namespace
}  // namespace pelmora
