// The metadata files of a series folder and the library's file names.
#include "library/series_nfo.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <regex>
#include <string>
#include <vector>

#include "library/library_layout.h"
#include "library/library_names.h"
#include "library/series_folder.h"
#include "library/series_nfo_upgrade.h"
#include "library/tag_names.h"

namespace pelmora {
namespace {

// This video has every field set that the builders read here. Tests copy it and change only what
// they examine. Its 125 seconds give the runtime of 3 seen below.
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

// The first field is the cid, seen later as the tag cid:25800000001. The second is the part name,
// which becomes a tag and, under kAllFacts with no tags, the first genre.
const VideoPart kPart{"25800000001", "完整版"};

// Only the tag string, the video page host and the genre form are filled; every other option keeps
// its default.
SeriesNfoOptions nfo_options(std::string_view tags, std::string video_page_host,
                             NfoGenres genres = NfoGenres::kPartitionAndTags) {
  ServiceHosts hosts;
  hosts.video_page_host = std::move(video_page_host);
  return {.tag_names = tags, .hosts = hosts, .genres = genres};
}

// Reads direct children only, in document order, so repeated elements such as tag and genre come
// back as the file lists them.
std::vector<std::string> texts_of(const pugi::xml_node& root, const char* name) {
  std::vector<std::string> out;
  for (const pugi::xml_node& node : root.children(name)) out.emplace_back(node.text().get());
  return out;
}

// Besides collecting the names in file order, this checks that every actor is typed Actor.
std::vector<std::string> actor_names(const pugi::xml_node& root) {
  std::vector<std::string> out;
  for (const pugi::xml_node& actor : root.children("actor")) {
    out.emplace_back(actor.child_value("name"));
    EXPECT_STREQ(actor.child_value("type"), "Actor");
  }
  return out;
}

// A parse failure is reported with the full text but does not stop the test. The returned element
// is then empty, so later checks fail rather than crash.
pugi::xml_node parse_root(pugi::xml_document& doc, const std::string& text) {
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << text;
  return doc.document_element();
}

TEST(SeriesNfo, OnePartVideoWithoutTags) {
  // The whole file is compared byte for byte: CRLF line ends, two-space indents, no final line
  // end, and the element order the servers see. Runtime 3 is 125 seconds rounded up to whole
  // minutes, and the date gives year, premiered and release.
  const std::string nfo =
      build_series_nfo(sample_info(), kPart, nfo_options("", "www.bilibili.com"));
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
      "  <runtime>3</runtime>\r\n"
      "  <country>中国</country>\r\n"
      "  <num>BV1PelOne001</num>\r\n"
      "  <uniqueid type=\"bilibili\" default=\"true\">BV1PelOne001</uniqueid>\r\n"
      "  <genre>单机游戏</genre>\r\n"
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
      "    <role>UP主</role>\r\n"
      "    <type>Actor</type>\r\n"
      "  </actor>\r\n"
      "</tvshow>";
  EXPECT_EQ(nfo, expected);
}

TEST(SeriesNfo, TagsComeFirstInReverseAndCreatorsLastCoCreatorFirst) {
  VideoInfo info = sample_info();
  info.creator_names = "A/B/C";
  const std::string nfo = build_series_nfo(
      info, kPart, nfo_options("游戏|单机游戏|实况", "127.0.0.1:1", NfoGenres::kAllFacts));
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, nfo);
  // The three tags come first, last tag first. Then come the part name, partition, raw creator
  // string, page address built from the given host, cid, aid, dimension and date.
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
  EXPECT_EQ(texts_of(root, "tag"), items);
  // The same items as genres, where the servers would split none of them.
  std::vector<std::string> genres = items;
  // Only the two items holding a slash differ: each / becomes a full-width slash, so a server
  // splitting genres at / keeps them whole.
  genres[5] = "A／B／C";
  genres[6] = "https:／／127.0.0.1:1／video／BV1PelOne001";
  EXPECT_EQ(texts_of(root, "genre"), genres);
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"C", "B", "A"}));
}

TEST(SeriesNfo, EmptyItemsAndNamesFallBackToDefaults) {
  VideoInfo info = sample_info();
  info.publish_time.clear();  // the information text then starts with a separator
  info.creator_names = "A//B";
  pugi::xml_document doc;
  const pugi::xml_node root =
      parse_root(doc, build_series_nfo(info, kPart, nfo_options("", "h", NfoGenres::kAllFacts)));
  const std::vector<std::string> genres = texts_of(root, "genre");
  ASSERT_FALSE(genres.empty());
  // Under kAllFacts with no tags, the part name leads the genres. Genres and tags each end in
  // their own fallback text where the empty date item would stand.
  EXPECT_EQ(genres.front(), "完整版");
  EXPECT_EQ(genres.back(), "无类别");
  EXPECT_EQ(texts_of(root, "tag").back(), "无标签");
  // An empty name resets the block to one empty entry; the walk goes on.
  EXPECT_EQ(actor_names(root), (std::vector<std::string>{"B", ""}));
  // An empty name still yields a full actor block, with an empty name element and no role element.
  EXPECT_EQ(nfo_actor_block(""),
            "  <actor>\r\n    <name></name>\r\n    <type>Actor</type>\r\n"
            "  </actor>\r\n");
}

TEST(SeriesNfo, ValuesAreInsertedOnceAndEscaped) {
  VideoInfo info = sample_info();
  info.title = "他说\"时间就是金钱\" & <演员> 标签 番号";
  info.description = "问? 答&案 <b>\r\n第二行 简介";
  info.category = "类别&分区";
  const std::string nfo =
      build_series_nfo(info, {"1", "P&1"}, nfo_options("a<b", "h", NfoGenres::kAllFacts));
  pugi::xml_document doc;
  const pugi::xml_node root = parse_root(doc, nfo);
  EXPECT_STREQ(root.name(), "tvshow");
  // The title keeps its quotes, ampersand and angle brackets through the round trip, so these are
  // escaped on write, not removed.
  EXPECT_EQ(std::string(root.child_value("title")), info.title);
  // The ? and & are dropped from the plot only. The CRLF reads back as LF because the parser folds
  // line ends.
  EXPECT_EQ(std::string(root.child_value("plot")), "问 答案 <b>\n第二行 简介");
  // The genres here run tags, then part name, then partition, each keeping its special character
  // after the parse.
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

// What Emby and Jellyfin make of a tvshow.nfo, over videos of every kind:
// the BV id is no TVDB id, the runtime is whole minutes, the plot is never
// empty (or a title search would fill it from another show), no genre is
// split at "/", and the people carry their roles and service avatars.
TEST(SeriesNfo, VideosOfEveryKindAsTheServersReadThem) {
  struct Actor {
    std::string name, role, thumb;
    bool operator==(const Actor&) const = default;
  };
  struct Case {
    const char* label;
    VideoInfo info;
    std::string tags;
    std::string runtime;
    std::string plot;
    std::vector<std::string> genres;  // of the default form
    std::vector<Actor> actors;        // as written: the last co-creator first
  };
  // This is the page address that the plot fallbacks end with, built from the host passed below.
  const std::string address = "https://www.bilibili.com/video/BV1PelOne001";
  const auto info_with = [](auto change) {
    VideoInfo info = sample_info();
    change(info);
    return info;
  };
  // The plot falls back to the title and page address when the description is empty or has nothing
  // left after cleaning, and to the address alone when the title is empty too. Runtime is seconds
  // over 60, rounded up: 36001 gives 601, and an unknown length gives 1.
  const std::vector<Case> cases = {
      {"no description",
       info_with([](VideoInfo& i) { i.description.clear(); }),
       "",
       "3",
       "样例单P视频\n" + address,
       {"单机游戏"},
       {{"样例UP主", "UP主", ""}}},
      {"a description of blanks and of characters that are dropped",
       info_with([](VideoInfo& i) { i.description = " ?\r\n& "; }),
       "",
       "3",
       "样例单P视频\n" + address,
       {"单机游戏"},
       {{"样例UP主", "UP主", ""}}},
      {"neither description nor title",
       info_with([](VideoInfo& i) {
         i.description.clear();
         i.title.clear();
       }),
       "",
       "3",
       address,
       {"单机游戏"},
       {{"样例UP主", "UP主", ""}}},
      {"ten hours and a second",
       info_with([](VideoInfo& i) { i.first_part_seconds = "36001"; }),
       "",
       "601",
       "一个样例。",
       {"单机游戏"},
       {{"样例UP主", "UP主", ""}}},
      {"no length known",
       info_with([](VideoInfo& i) { i.first_part_seconds.clear(); }),
       "",
       "1",
       "一个样例。",
       {"单机游戏"},
       {{"样例UP主", "UP主", ""}}},
      {"a title, partition and tags with slashes",
       info_with([](VideoInfo& i) {
         i.title = "AC/DC 翻唱/合集";
         i.category = "音乐/舞蹈";
       }),
       "AC/DC|摇滚|/",
       "3",
       "一个样例。",
       {"／", "摇滚", "AC／DC", "音乐／舞蹈"},
       {{"样例UP主", "UP主", ""}}},
      {"co-creators with and without avatars on the picture hosts",
       info_with([](VideoInfo& i) {
         // Only avatars on the accepted picture hosts become thumbs. An empty avatar, or one on a
         // host that merely begins like an accepted one, gives none. An empty role is written
         // empty, and actors come out in reverse order.
         i.creators = {
             {"样例UP主", "10001", "https://i0.hdslb.com/bfs/face/a.jpg", "UP主"},
             {"剪辑师", "10002", "http://i2.hdslb.com/bfs/face/b.jpg", "剪辑"},
             {"无头像", "10003", "", "配音"},
             {"外站头像", "10004", "https://i0.hdslb.com.example.org/c.jpg", "出镜"},
             {"无职名", "10005", "https://archive.biliimg.com/bfs/face/d.jpg", ""},
         };
         i.creator_names = "样例UP主/剪辑师/无头像/外站头像/无职名";
       }),
       "",
       "3",
       "一个样例。",
       {"单机游戏"},
       {{"无职名", "", "https://archive.biliimg.com/bfs/face/d.jpg"},
        {"外站头像", "出镜", ""},
        {"无头像", "配音", ""},
        {"剪辑师", "剪辑", "http://i2.hdslb.com/bfs/face/b.jpg"},
        {"样例UP主", "UP主", "https://i0.hdslb.com/bfs/face/a.jpg"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case is built in both genre forms. The id, runtime, plot, slash-free genres and actors
    // must not depend on the form; the exact genre list is checked only for kPartitionAndTags.
    for (NfoGenres form : {NfoGenres::kPartitionAndTags, NfoGenres::kAllFacts}) {
      const std::string nfo =
          build_series_nfo(c.info, kPart, nfo_options(c.tags, "www.bilibili.com", form));
      pugi::xml_document doc;
      const pugi::xml_node root = parse_root(doc, nfo);
      // No id element is written at all; the video is named only through uniqueid.
      EXPECT_TRUE(root.child("id").empty());
      EXPECT_STREQ(root.child("uniqueid").attribute("type").value(), "bilibili");
      EXPECT_STREQ(root.child("uniqueid").attribute("default").value(), "true");
      EXPECT_STREQ(root.child_value("uniqueid"), "BV1PelOne001");
      EXPECT_EQ(root.child_value("runtime"), c.runtime);
      EXPECT_EQ(root.child_value("plot"), c.plot);
      for (const std::string& genre : texts_of(root, "genre"))
        EXPECT_EQ(genre.find('/'), std::string::npos) << genre;
      if (form == NfoGenres::kPartitionAndTags) {
        EXPECT_EQ(texts_of(root, "genre"), c.genres);
      }
      std::vector<Actor> actors;
      for (const pugi::xml_node& actor : root.children("actor")) {
        actors.push_back(
            {actor.child_value("name"), actor.child_value("role"), actor.child_value("thumb")});
        EXPECT_STREQ(actor.child_value("type"), "Actor");
      }
      EXPECT_EQ(actors, c.actors);
    }
  }
  // 59 and 60 both give 1 and 61 gives 2, so minutes round up; 0 and the non-numeric 12a also give
  // 1. The huge input gives the largest unsigned 64-bit value divided by 60 and rounded up, so an
  // oversized count is capped, not rejected.
  EXPECT_EQ(nfo_runtime_minutes("59"), "1");
  EXPECT_EQ(nfo_runtime_minutes("60"), "1");
  EXPECT_EQ(nfo_runtime_minutes("61"), "2");
  EXPECT_EQ(nfo_runtime_minutes("0"), "1");
  EXPECT_EQ(nfo_runtime_minutes("12a"), "1");
  EXPECT_EQ(nfo_runtime_minutes("99999999999999999999999"), "307445734561825861");
}

// Either way every fact stays a tag, so search finds it; the setting only
// chooses what is a genre as well.
TEST(SeriesNfo, GenresFollowTheSetting) {
  const std::string tags = "游戏|单机游戏|实况";
  pugi::xml_document people_doc;
  const pugi::xml_node people =
      parse_root(people_doc, build_series_nfo(sample_info(), kPart, nfo_options(tags, "h")));
  pugi::xml_document all_doc;
  const pugi::xml_node all = parse_root(
      all_doc,
      build_series_nfo(sample_info(), kPart, nfo_options(tags, "h", NfoGenres::kAllFacts)));

  // Default genres are the tags, last first, plus the partition. Here the partition equals a tag
  // and is not added a second time, whereas kAllFacts keeps all 11 items, duplicate included.
  EXPECT_EQ(texts_of(people, "genre"), (std::vector<std::string>{"实况", "单机游戏", "游戏"}));
  EXPECT_EQ(texts_of(all, "genre").size(), 11u);
  EXPECT_EQ(texts_of(all, "genre").back(), "2021-02-03");
  // Tags are the same 11 items in either form.
  EXPECT_EQ(texts_of(people, "tag"), texts_of(all, "tag"));
  EXPECT_EQ(texts_of(people, "tag").size(), 11u);
}

TEST(SeriesNfoUpgrade, OnlyOurOwnFileWithABareIdIsOutdated) {
  struct Case {
    std::string text;
    bool outdated;
  };
  const std::string ours = "<uniqueid type=\"bilibili\" default=\"true\">BV1PelOne001</uniqueid>";
  // A file is outdated only if it carries this video's bilibili uniqueid together with a top-level
  // id element, even an empty one. Another bvid or id type, an id nested inside actor, a freshly
  // built file, and an unclosed file that will not parse all stay current.
  const std::vector<Case> cases = {
      {"<tvshow><id>BV1PelOne001</id>" + ours + "</tvshow>", true},
      {"<tvshow>" + ours + "<id></id></tvshow>", true},
      {build_series_nfo(sample_info(), kPart, nfo_options("", "h")), false},
      // Another video's, another tool's, or an id that is no bare one.
      {"<tvshow><id>BV1PelOne001</id><uniqueid type=\"bilibili\">BV1PelTwo002</uniqueid></tvshow>",
       false},
      {"<tvshow><id>BV1PelOne001</id><uniqueid type=\"tvdb\">BV1PelOne001</uniqueid></tvshow>",
       false},
      {"<tvshow>" + ours + "<actor><id>1</id></actor></tvshow>", false},
      {"<tvshow><id>BV1PelOne001</id>" + ours, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(series_nfo_is_outdated(c.text, "BV1PelOne001"), c.outdated) << c.text;
}

TEST(SeriesNfo, SubstitutionIsOnePass) {
  // Each key is replaced once per place in the original text, so swapping two characters does not
  // chain back.
  EXPECT_EQ(substitute_once("x 甲 乙 甲甲", {{"甲", "乙"}, {"乙", "甲"}}), "x 乙 甲 乙乙");
  // Where both < and <a match at one place, the longer <a is used, even though it is listed
  // second.
  EXPECT_EQ(substitute_once("<a>", {{"<", "["}, {"<a", "("}}), "(>");
  EXPECT_EQ(substitute_once("", {{"a", "b"}}), "");
  EXPECT_EQ(substitute_once("abc", {}), "abc");
}

TEST(SeriesNfo, SplitKeepsInnerEmptiesButNoTrailingOne) {
  using V = std::vector<std::string>;
  // A trailing separator adds no item, but leading and inner separators keep their empty items; a
  // lone | gives one empty item.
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
  // For part 2 of a video, the episode number comes from the third argument, season is 1, and the
  // uniqueid is the bvid with _p2 appended.
  const pugi::xml_node root = parse_root(doc, build_episode_nfo(info, {"9", "第二集 <中段>"}, 2));
  EXPECT_STREQ(root.name(), "episodedetails");
  EXPECT_STREQ(root.child_value("title"), "第二集 <中段>");
  EXPECT_STREQ(root.child_value("season"), "1");
  EXPECT_STREQ(root.child_value("episode"), "2");
  EXPECT_STREQ(root.child_value("aired"), "2021-02-03");
  EXPECT_STREQ(root.child_value("premiered"), "2021-02-03");
  // Unlike the series plot, the episode plot keeps its & and angle brackets, escaped on write and
  // restored by the parse.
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
  // Tag names are read in page order and joined with |. The JSON escapes for & and a quote are
  // decoded, and other fields such as cover are ignored.
  EXPECT_EQ(tag_names_from_page(page), "游戏|A & B|say \"hi\"");
  // A page without tags, like an empty page, gives an empty string.
  EXPECT_EQ(tag_names_from_page("<html>no tags</html>"), "");
  EXPECT_EQ(tag_names_from_page(""), "");
}

TEST(LibraryNames, LongNamesAreCutAtCharacterBoundaries) {
  const std::string long_name(300, 'a');
  // 300 ASCII bytes are cut to 251, so with S1E3 the name is 255 bytes. 100 three-byte characters
  // keep 83 (249 bytes), since 84 would make 257 with S1E12; cuts fall only at character
  // boundaries.
  EXPECT_EQ(fit_name(long_name, "S1E3"), std::string(251, 'a') + "S1E3");
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "长";  // 300 bytes
  const std::string fitted = fit_name(chinese, "S1E12");
  EXPECT_EQ(fitted.size(), 249u + 5u);  // 83 whole characters
  EXPECT_TRUE(fitted.ends_with("长S1E12"));
  EXPECT_EQ(fit_name("短", "S1E1"), "短S1E1");

  const PerVideoLayout layout;
  const std::string stem = layout.episode_stem({}, {chinese, 12});
  // Four bytes are left free beyond the stem, room for an extension such as .mp4.
  EXPECT_LE(stem.size() + 4, kNameByteLimit);
  EXPECT_TRUE(stem.ends_with("S1E12"));
  EXPECT_EQ(layout.episode_stem({}, {"P1", 1}), "P1S1E1");
  EXPECT_EQ(layout.episode_stem({}, {"a:b?c", 2}), "abcS1E2");

  // Folder names clean the title: the digit becomes its Chinese numeral, and a title that cleans
  // to nothing falls back to the bvid.
  EXPECT_EQ(layout.series_folder_name({"教程2", "BV1x"}), "教程二");
  EXPECT_EQ(layout.series_folder_name({"?\?//..", "BV1PelEmpty1"}), "BV1PelEmpty1");
  EXPECT_LE(layout.series_folder_name({chinese, "BV1x"}).size(), kNameByteLimit);

  // The id is appended after cleaning, as it is, and survives any title length.
  EXPECT_EQ(layout.series_folder_name_with_id({"教程(1)", "BV1xx411c7mD"}),
            "教程一 [BV1xx411c7mD]");
  EXPECT_EQ(layout.series_folder_name_with_id({"?\?//..", "BV1PelEmpty1"}),
            "BV1PelEmpty1 [BV1PelEmpty1]");
  // For a long title, only the title part is cut; the bracketed id stays whole at the end, within
  // the limit.
  const std::string long_with_id = layout.series_folder_name_with_id({chinese, "BV1xx411c7mD"});
  EXPECT_LE(long_with_id.size(), kNameByteLimit);
  EXPECT_TRUE(long_with_id.ends_with("长 [BV1xx411c7mD]")) << long_with_id;
}

// The servers take the first season-episode pattern of an episode's file
// name as its season and episode; in ours it is always its own "S1E<k>".
TEST(EpisodeNames, FirstSeasonEpisodePatternIsTheEpisodesOwn) {
  // This is the season-episode pattern the test assumes servers use: S and digits, optional
  // separators, then E and digits, in either case.
  const std::regex servers_pattern(R"([Ss](\d+)[ ._\-\[\]]*[Ee](\d+))");
  struct Case {
    std::string part_name;
    int k;
    std::string stem;  // empty: not checked
    bool renamed;      // differs from the name earlier versions gave
  };
  std::string long_name;
  for (int i = 0; i < 70; ++i) long_name += "S9E9";  // 280 bytes
  // Where a part name holds its own season-episode pattern, a space is put after the S to break
  // it, so the appended S1E<k> is the first match. Such stems differ from earlier ones and count
  // as renamed. Names with no pattern, such as a bare S2 or a trailing S before S1E8, are kept.
  const std::vector<Case> cases = {
      {"PS5E3测评", 4, "PS 5E3测评S1E4", true},
      {"S2 开场", 1, "S2 开场S1E1", false},
      {"iOS17 E3", 2, "iOS 17 E3S1E2", true},
      {"第2集", 2, "第2集S1E2", false},
      {"s01e02 回顾", 3, "s 01e02 回顾S1E3", true},
      {"S1_E2 [S3][E4] S5]-[E6", 5, "S 1_E2 [S 3][E4] S 5][E6S1E5", true},
      {"S01.E02", 6, "S 01E02S1E6", true},  // cleaning drops the dot first
      {"SS1E1 S1S2E3", 7, "SS 1E1 S1S 2E3S1E7", true},
      {"E3 S5 末尾S", 8, "E3 S5 末尾SS1E8", false},
      {long_name, 12, "", true},
  };
  const PerVideoLayout layout;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part_name);
    const std::string stem = layout.episode_stem({}, {c.part_name, c.k});
    if (!c.stem.empty()) {
      EXPECT_EQ(stem, c.stem);
    }
    EXPECT_LE(stem.size() + 4, kNameByteLimit);
    const std::string file = stem + ".mp4";
    std::smatch first;
    ASSERT_TRUE(std::regex_search(file, first, servers_pattern));
    EXPECT_EQ(first.str(1), "1");
    EXPECT_EQ(first.str(2), std::to_string(c.k));
    // The first match must start at the appended suffix: for P1S1E1 that is 6 - 3 - 1 = 2.
    EXPECT_EQ(static_cast<std::size_t>(first.position(0)),
              stem.size() - 3 - std::to_string(c.k).size());
    EXPECT_EQ(!layout.earlier_episode_stems({}, {c.part_name, c.k}).empty(), c.renamed);
    // Removing the pattern a second time must change nothing beyond the first removal.
    EXPECT_EQ(without_episode_pattern(without_episode_pattern(c.part_name)),
              without_episode_pattern(c.part_name));
  }
}

TEST(SeriesNfoOwner, ReadsTheBilibiliUniqueId) {
  struct Case {
    std::string text;
    std::string bvid;
  };
  // The id is read from the uniqueid typed bilibili, skipping other types and trimming surrounding
  // whitespace. A bare id element, blank content, text that is not XML, an unclosed file or an
  // empty string all give an empty result.
  const std::vector<Case> cases = {
      {build_series_nfo(sample_info(), kPart, nfo_options("", "www.bilibili.com")), "BV1PelOne001"},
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
