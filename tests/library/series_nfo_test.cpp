// The metadata files of a series folder and the library's file names.
#include "library/series_nfo.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "library/library_names.h"
#include "library/series_folder.h"
#include "library/tag_names.h"

namespace pelmora {
namespace {

VideoInfo sample_info() {
  VideoInfo info;
  info.bvid = "BV1PelOne001";
  info.aid = "170001001";
  info.category = "单机游戏";
  info.creator_names = "样例UP主";
  info.title = "样例单P视频";
  info.publish_time = "2021-02-03 17:47:58";
  info.description = "一个样例。";
  info.first_part_seconds = "125";
  info.dimension = "1920x1080";
  return info;
}

const VideoPart kPart{"25800000001", "完整版"};

std::vector<std::string> texts_of(const pugi::xml_node& root, const char* name) {
  std::vector<std::string> out;
  for (const pugi::xml_node& node : root.children(name)) out.emplace_back(node.text().get());
  return out;
}

std::vector<std::string> actor_names(const pugi::xml_node& root) {
  std::vector<std::string> out;
  for (const pugi::xml_node& actor : root.children("actor")) {
    out.emplace_back(actor.child_value("name"));
    EXPECT_STREQ(actor.child_value("type"), "Actor");
  }
  return out;
}

pugi::xml_node parse_root(pugi::xml_document& doc, const std::string& text) {
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << text;
  return doc.document_element();
}

TEST(SeriesNfo, OnePartVideoWithoutTags) {
  const std::string nfo = build_series_nfo(sample_info(), kPart, "", "www.bilibili.com");
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
      "<tvshow>\r\n"
      "  <plot>一个样例。</plot>\r\n"
      "  <title>样例单P视频</title>\r\n"
      "  <year>2021</year>\r\n"
      "  <mpaa>PG</mpaa>\r\n"
      "  <customrating>PG</customrating>\r\n"
      "  <countrycode>CN</countrycode>\r\n"
      "  <premiered>2021-02-03</premiered>\r\n"
      "  <release>2021-02-03</release>\r\n"
      "  <runtime>125秒</runtime>\r\n"
      "  <country>中国</country>\r\n"
      "  <id>BV1PelOne001</id>\r\n"
      "  <num>BV1PelOne001</num>\r\n"
      "  <uniqueid type=\"bilibili\" default=\"true\">BV1PelOne001</uniqueid>\r\n"
      "  <genre>完整版</genre>\r\n"
      "  <genre>单机游戏</genre>\r\n"
      "  <genre>样例UP主</genre>\r\n"
      "  <genre>https://www.bilibili.com/video/BV1PelOne001</genre>\r\n"
      "  <genre>cid:25800000001</genre>\r\n"
      "  <genre>aid:170001001</genre>\r\n"
      "  <genre>1920x1080</genre>\r\n"
      "  <genre>2021-02-03</genre>\r\n"
      "  <tag>完整版</tag>\r\n"
      "  <tag>单机游戏</tag>\r\n"
      "  <tag>样例UP主</tag>\r\n"
      "  <tag>https://www.bilibili.com/video/BV1PelOne001</tag>\r\n"
      "  <tag>cid:25800000001</tag>\r\n"
      "  <tag>aid:170001001</tag>\r\n"
      "  <tag>1920x1080</tag>\r\n"
      "  <tag>2021-02-03</tag>\r\n"
      "  <actor>\r\n"
      "    <name>样例UP主</name>\r\n"
      "    <type>Actor</type>\r\n"
      "  </actor>\r\n"
      "</tvshow>";
  EXPECT_EQ(nfo, expected);
}

TEST(SeriesNfo, TagsComeFirstInReverseAndCreatorsLastCoCreatorFirst) {
  VideoInfo info = sample_info();
  info.creator_names = "A/B/C";
  const std::string nfo = build_series_nfo(info, kPart, "游戏|单机游戏|实况", "127.0.0.1:1");
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, nfo);
  const std::vector<std::string> items = {"实况",
                                          "单机游戏",
                                          "游戏",
                                          "完整版",
                                          "单机游戏",
                                          "A/B/C",
                                          "https://127.0.0.1:1/video/BV1PelOne001",
                                          "cid:25800000001",
                                          "aid:170001001",
                                          "1920x1080",
                                          "2021-02-03"};
  EXPECT_EQ(texts_of(root, "genre"), items);
  EXPECT_EQ(texts_of(root, "tag"), items);
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"C", "B", "A"}));
}

TEST(SeriesNfo, EmptyItemsAndNamesFallBackToDefaults) {
  VideoInfo info = sample_info();
  info.publish_time.clear();  // the information text then starts with a separator
  info.creator_names = "A//B";
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, build_series_nfo(info, kPart, "", "h"));
  const std::vector<std::string> genres = texts_of(root, "genre");
  ASSERT_FALSE(genres.empty());
  EXPECT_EQ(genres.front(), "完整版");
  EXPECT_EQ(genres.back(), "无类别");
  EXPECT_EQ(texts_of(root, "tag").back(), "无标签");
  // An empty name resets the block to one empty entry; the walk goes on.
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"B", ""}));
  EXPECT_EQ(nfo_actor_block(""),
            "  <actor>\r\n    <name></name>\r\n    <type>Actor</type>\r\n"
            "  </actor>\r\n");
}

TEST(SeriesNfo, ValuesAreInsertedOnceAndEscaped) {
  VideoInfo info = sample_info();
  info.title = "他说\"时间就是金钱\" & <演员> 标签 番号";
  info.description = "问? 答&案 <b>\r\n第二行 简介";
  info.category = "类别&分区";
  const std::string nfo = build_series_nfo(info, {"1", "P&1"}, "a<b", "h");
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, nfo);
  EXPECT_STREQ(root.name(), "tvshow");
  EXPECT_EQ(std::string(root.child_value("title")), info.title);
  EXPECT_EQ(std::string(root.child_value("plot")), "问 答案 <b>\n第二行 简介");
  EXPECT_EQ(texts_of(root, "genre").front(), "a<b");
  EXPECT_EQ(texts_of(root, "genre")[1], "P&1");
  EXPECT_EQ(texts_of(root, "genre")[2], "类别&分区");
  EXPECT_EQ(std::string(root.child_value("premiered")), "2021-02-03");
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"样例UP主"}));
  // Control characters would make the file unreadable; they are dropped.
  EXPECT_EQ(xml_escape(std::string("a\x01"
                                   "b\tc&",
                                   6)),
            "ab\tc&amp;");
}

TEST(SeriesNfo, SubstitutionIsOnePass) {
  EXPECT_EQ(substitute_once("x 甲 乙 甲甲", {{"甲", "乙"}, {"乙", "甲"}}), "x 乙 甲 乙乙");
  EXPECT_EQ(substitute_once("<a>", {{"<", "["}, {"<a", "("}}), "(>");
  EXPECT_EQ(substitute_once("", {{"a", "b"}}), "");
  EXPECT_EQ(substitute_once("abc", {}), "abc");
}

TEST(SeriesNfo, SplitKeepsInnerEmptiesButNoTrailingOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_items("", '|'), V{});
  EXPECT_EQ(split_items("a", '|'), V{"a"});
  EXPECT_EQ(split_items("a|", '|'), V{"a"});
  EXPECT_EQ(split_items("|a||b|", '|'), (V{"", "a", "", "b"}));
  EXPECT_EQ(split_items("|", '|'), V{""});
}

TEST(EpisodeNfo, DescribesOnePart) {
  VideoInfo info = sample_info();
  info.creator_names = "A/B";
  info.description = "第一行 & <第二行>";
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, build_episode_nfo(info, {"9", "第二集 <中段>"}, 2));
  EXPECT_STREQ(root.name(), "episodedetails");
  EXPECT_STREQ(root.child_value("title"), "第二集 <中段>");
  EXPECT_STREQ(root.child_value("season"), "1");
  EXPECT_STREQ(root.child_value("episode"), "2");
  EXPECT_STREQ(root.child_value("aired"), "2021-02-03");
  EXPECT_STREQ(root.child_value("premiered"), "2021-02-03");
  EXPECT_EQ(std::string(root.child_value("plot")), info.description);
  EXPECT_STREQ(root.child("uniqueid").attribute("type").value(), "bilibili");
  EXPECT_STREQ(root.child_value("uniqueid"), "BV1PelOne001_p2");
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"B", "A"}));
}

TEST(TagNames, ReadsTagsFromThePageInOrder) {
  const std::string page =
      R"(<script>window.__INITIAL_STATE__={"tags":[{"tag_id":1,"tag_name":"游戏","cover":""},)"
      R"({"tag_name":"A \u0026 B","cover":""},{"tag_name":"say \"hi\"","cover":"x"}]})"
      R"(</script>)";
  EXPECT_EQ(tag_names_from_page(page), "游戏|A & B|say \"hi\"");
  EXPECT_EQ(tag_names_from_page("<html>no tags</html>"), "");
  EXPECT_EQ(tag_names_from_page(""), "");
}

TEST(LibraryNames, LongNamesAreCutAtCharacterBoundaries) {
  const std::string long_name(300, 'a');
  EXPECT_EQ(fit_name(long_name, "S1E3"), std::string(251, 'a') + "S1E3");
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "长";  // 300 bytes
  const std::string fitted = fit_name(chinese, "S1E12");
  EXPECT_EQ(fitted.size(), 249u + 5u);  // 83 whole characters
  EXPECT_TRUE(fitted.ends_with("长S1E12"));
  EXPECT_EQ(fit_name("短", "S1E1"), "短S1E1");

  const std::string stem = episode_stem(chinese, 12);
  EXPECT_LE(stem.size() + 4, kNameByteLimit);
  EXPECT_TRUE(stem.ends_with("S1E12"));
  EXPECT_EQ(episode_stem("P1", 1), "P1S1E1");
  EXPECT_EQ(episode_stem("a:b?c", 2), "abcS1E2");

  EXPECT_EQ(series_folder_name("教程2", "BV1x"), "教程二");
  EXPECT_EQ(series_folder_name("?\?//..", "BV1PelEmpty1"), "BV1PelEmpty1");
  EXPECT_LE(series_folder_name(chinese, "BV1x").size(), kNameByteLimit);

  // The id is appended after cleaning, as it is, and survives any title length.
  EXPECT_EQ(series_folder_name_with_id("教程(1)", "BV1xx411c7mD"), "教程一 [BV1xx411c7mD]");
  EXPECT_EQ(series_folder_name_with_id("?\?//..", "BV1PelEmpty1"), "BV1PelEmpty1 [BV1PelEmpty1]");
  const std::string long_with_id = series_folder_name_with_id(chinese, "BV1xx411c7mD");
  EXPECT_LE(long_with_id.size(), kNameByteLimit);
  EXPECT_TRUE(long_with_id.ends_with("长 [BV1xx411c7mD]")) << long_with_id;
}

TEST(SeriesNfoOwner, ReadsTheBilibiliUniqueId) {
  struct Case {
    std::string text;
    std::string bvid;
  };
  const std::vector<Case> cases = {
      {build_series_nfo(sample_info(), kPart, "", "www.bilibili.com"), "BV1PelOne001"},
      {"<tvshow><uniqueid type=\"imdb\">tt1</uniqueid>"
       "<uniqueid type=\"bilibili\"> BV1xx411c7mD\r\n</uniqueid></tvshow>",
       "BV1xx411c7mD"},
      // Nothing to read: no such id, an empty one, no XML, a cut file.
      {"<tvshow><title>教程</title><id>BV1xx411c7mD</id></tvshow>", ""},
      {"<tvshow><uniqueid type=\"bilibili\"> </uniqueid></tvshow>", ""},
      {"not xml at all", ""},
      {"<tvshow><uniqueid type=\"bilibili\">BV1xx411c7mD</uniqueid>", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(series_nfo_bvid(c.text), c.bvid) << c.text;
}

}  // namespace
}  // namespace pelmora
