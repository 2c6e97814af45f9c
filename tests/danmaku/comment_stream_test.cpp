// The converter reads a comment file as its bytes arrive: what it finds must
// not depend on where the pieces are cut, and markup that merely looks like a
// comment element must not become one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "danmaku/comment_splitter.h"
#include "danmaku/danmaku_converter.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

// Builds one comment element whose p attribute differs only in its first field, the time; every
// other field is fixed.
std::string d(std::string_view time, std::string_view text) {
  return "<d p=\"" + std::string(time) + ",1,25,16777215,1600000000,0,2c6abba1,1,10\">" +
         std::string(text) + "</d>";
}

// The shown texts of the events, in their order.
std::vector<std::string> shown_texts(const std::string& ass) {
  // Each match skips its leading CRLF, takes the line up to the next CRLF or the end, and keeps
  // what follows the first '}'; a line without '}' is kept whole, since npos + 1 wraps to 0.
  std::vector<std::string> texts;
  std::size_t at = 0;
  while ((at = ass.find("\r\nDialogue: ", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = ass.find("\r\n", at);
    const std::string line = ass.substr(at, end == std::string::npos ? end : end - at);
    texts.push_back(line.substr(line.find('}') + 1));
  }
  return texts;
}

// Feeds the file in pieces of `piece` bytes, the last one possibly shorter, then takes the
// converter's finished output.
std::string convert_in_pieces(const std::string& xml, std::size_t piece) {
  DanmakuConverter converter("1", "BV1", {});
  for (std::size_t at = 0; at < xml.size(); at += piece)
    converter.feed(std::string_view(xml).substr(at, piece));
  return converter.finish();
}

// Each case is converted whole once, then in pieces of several sizes; a size of 1 cuts inside
// every multibyte character and every tag.
TEST(CommentStream, OnlyRealCommentElementsWhereverThePiecesAreCut) {
  struct Case {
    std::string name;
    std::string xml;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"plain file",
       "<?xml version=\"1.0\"?><i><chatid>1</chatid>" + d("1", "一号") + d("2", "二号") + "</i>",
       {"一号", "二号"}},
      {"markup that looks like comments",
       "<?xml version=\"1.0\"?><!DOCTYPE i [<!ENTITY x \"<d>\"> <!ATTLIST d p CDATA \"\">]>"
       "<i><!-- <d p=\"1,1,25,0,0,0,0,0\">注释</d> --><![CDATA[<d p=\"1,1,25,0,0,0,0,0\">"
       "数据</d>]]><?pi <d>?>" +
           d("3", "真的") + "<x a=\"></d><d>\" b='>'>" + d("4", "更深") + "</x></i>",
       {"真的"}},
      {"entities, CDATA and a child element inside a comment",
       "<i>" + d("1", "a&amp;b&#x4E2D;") + d("2", "<![CDATA[c<d]]>") + d("3", "前面<b>中</b>后面") +
           "</i>",
       {"a&b中", "c<d", "前面"}},
      {"comments at the top level, self-closing ones counted but shown nowhere",
       d("1", "顶层") + "<d p=\"1,1,25,0,0,0,0,0\"/>" + "<i>" + d("2", "里层") + "</i>",
       {"顶层", "里层"}},
      // (The parser takes the last byte of its input for its own end mark, so
      // the cut character loses a byte and is repaired, as it always was.)
      {"a file cut off in its last comment keeps what arrived",
       "<i>" + d("1", "完整") + "<d p=\"2,1,25,16777215,1600000000,0,2c6abba1,1,10\">半截",
       {"完整", "半\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"comments of one time keep the file's order whichever way each is read",
       "<i>" + d("1", "甲一") + d("1", "乙&amp;二") + d("1", "丙三") + d("1", "丁四<b>五</b>") +
           d("1", "戊五") + "</i>",
       {"甲一", "乙&二", "丙三", "丁四", "戊五"}},
      {"a comment the parser cannot read loses only itself",
       "<i>" + d("1", "好的一") + d("2", "坏的<b></c>") + d("3", "好&amp;二") + d("4", "好的三") +
           "</i>",
       {"好的一", "坏的", "好&二", "好的三"}},
      {"spaces and tabs as the parser reads them",
       "<i>" + d("1", "   ") + d("2", "  前有空格") + d("3", "制\t表") + "</i>",
       {"  前有空格", "制\t表"}},
      {"markup that cannot be read ends the file there",
       "<i>" + d("1", "之前") + "< 不是标签>" + d("2", "之后") + "</i>",
       {"之前"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = danmaku_to_ass(c.xml, "1", "BV1", {});
    EXPECT_EQ(shown_texts(whole), c.texts);
    // Equal output for every piece size shows that where the cuts fall changes nothing.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u, 4096u})
      EXPECT_EQ(convert_in_pieces(c.xml, piece), whole) << "pieces of " << piece;
  }
}

TEST(CommentStream, RealFilesConvertAlikeInPiecesAndWhole) {
  // Two sample comment files, read from the sample data folder.
  for (const char* name : {"25800000012.xml", "25800001001.xml"}) {
    SCOPED_TRACE(name);
    const std::string xml =
        test::read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/danmaku/" + name);
    // An empty read means the sample file is missing, which would make the comparisons below pass
    // on nothing.
    ASSERT_FALSE(xml.empty());
    const std::string whole = danmaku_to_ass(xml, "1", "BV1", {});
    EXPECT_GT(shown_texts(whole).size(), 0u);
    for (std::size_t piece : {1u, 5u, 1000u, 65536u})
      EXPECT_EQ(convert_in_pieces(xml, piece), whole) << "pieces of " << piece;
  }
}

// A comment or tag longer than many pieces is waited for, not lost.
TEST(CommentStream, LongMarkupAcrossManyPieces) {
  const std::string long_text(300000, 'x');
  // A 200000-byte XML comment, a 100000-byte attribute and 300000 bytes of text all span many
  // 4096-byte pieces.
  const std::string xml = "<i><!--" + std::string(200000, '-') + " -->" +
                          "<d p=\"1,1,25,16777215,1600000000,0,2c6abba1,1,10\" pad=\"" +
                          std::string(100000, 'p') + "\">" + "长" + long_text + "</d></i>";
  std::vector<std::string> elements;
  // The splitter is fed directly, without the converter, so the test sees exactly which elements
  // it hands on.
  CommentSplitter splitter([&](std::string_view element) { elements.emplace_back(element); });
  for (std::size_t at = 0; at < xml.size(); at += 4096)
    splitter.feed(std::string_view(xml).substr(at, 4096));
  splitter.finish();
  // Only the d element comes out; the long XML comment before it yields nothing.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_TRUE(elements[0].starts_with("<d p="));
  EXPECT_TRUE(elements[0].ends_with(long_text + "</d>"));
  // The splitter did not stop early on such long markup.
  EXPECT_FALSE(splitter.stopped());
}

}  // namespace
}  // namespace pelmora
