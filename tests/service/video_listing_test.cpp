// The listing addresses, link queries and the readers of listing answers.
#include "service/video_listing.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/link_classifier.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"

namespace pelmora {
namespace {

// The favourites address always carries page size 20 and fixed order, type and platform values
// around the folder id and page; the uploader address uses page size 30.
TEST(ListingAddresses, FollowTheServiceShapes) {
  const ServiceHosts real;
  EXPECT_EQ(favourites_page_address("77", 3, real),
            "https://api.bilibili.com/x/v3/fav/resource/list?media_id=77&pn=3&ps=20&keyword=&"
            "order=mtime&type=0&tid=0&platform=web");
  // The keyword is percent-encoded byte by byte as UTF-8, with the space as %20 rather than + and
  // the & as %26, so it cannot start a new parameter.
  const UploaderQuery query{.mid = "9", .keyword = "猫 & 狗"};
  EXPECT_EQ(uploader_archives_address(query, 2, real),
            "https://api.bilibili.com/x/series/recArchivesByKeywords?mid=9&keywords="
            "%E7%8C%AB%20%26%20%E7%8B%97&ps=30&pn=2");
}

TEST(ListingAddresses, PageLinksGiveTheirQuery) {
  const ServiceHosts real;
  struct Case {
    std::string link;
    std::optional<UploaderQuery> expected;
  };
  // A page of 0 reads the same as no page at all. The limit is inclusive: 1000000 is kept, one
  // more is refused, and so are numbers too large for an int. Origins other than the service's
  // space host, and empty or non-numeric mids, give no query.
  const std::vector<Case> cases = {
      {"https://space.bilibili.com/123/video?tid=0&page=2&keyword=&order=pubdate",
       UploaderQuery{.mid = "123", .tid = "0", .page = 2, .keyword = "", .order = "pubdate"}},
      // Letter case of the origin and names is ignored; "pn" names the page too.
      {"HTTPS://Space.Bilibili.com/9/VIDEO?TID=36&PN=3&keyword=%E7%8C%AB&order=click",
       UploaderQuery{.mid = "9", .tid = "36", .page = 3, .keyword = "猫", .order = "click"}},
      {"https://space.bilibili.com/9/video", UploaderQuery{.mid = "9"}},
      {"https://space.bilibili.com/9/video?tid=0&page=0", UploaderQuery{.mid = "9"}},
      // Pages past the limit would overflow the counting that follows.
      {"https://space.bilibili.com/9/video?tid=0&pn=1000000",
       UploaderQuery{.mid = "9", .page = 1000000}},
      {"https://space.bilibili.com/9/video?tid=0&pn=1000001", std::nullopt},
      {"https://space.bilibili.com/9/video?tid=0&page=2147483647", std::nullopt},
      {"https://space.bilibili.com/9/video?tid=0&pn=99999999999999999999", std::nullopt},
      {"http://example.org/9/video?tid=0", std::nullopt},
      {"https://space.bilibili.com/abc/video?tid=0", std::nullopt},
      {"https://space.bilibili.com//video?tid=0", std::nullopt},
  };
  // ASSERT_EQ on has_value ends the case before c.expected is dereferenced when a nullopt was
  // expected, and continue skips the field checks for those cases.
  for (const Case& c : cases) {
    // Labels every failure with its link so a failing row of the table can be told apart.
    SCOPED_TRACE(c.link);
    const std::optional<UploaderQuery> query = uploader_query(c.link, real);
    ASSERT_EQ(query.has_value(), c.expected.has_value());
    if (!query)
      continue;
    EXPECT_EQ(query->mid, c.expected->mid);
    EXPECT_EQ(query->tid, c.expected->tid);
    EXPECT_EQ(query->page, c.expected->page);
    EXPECT_EQ(query->keyword, c.expected->keyword);
    EXPECT_EQ(query->order, c.expected->order);
  }
}

// The pages as the service's answers hold them, read without the network.
TEST(ListingAnswers, ReadTheirIdsTotalsAndGoneEntries) {
  // A signed list takes its total from page.count, and entries whose bvid is empty are dropped
  // rather than kept as blanks.
  const UploaderPage signed_page = read_uploader_page(
      R"({"code":0,"data":{"list":{"vlist":[{"bvid":"BV1a"},{"bvid":""},{"bvid":"BV1b"}]},)"
      R"("page":{"count":75}}})",
      UploaderAnswer::kSignedList);
  EXPECT_EQ(signed_page.bvids, (std::vector<std::string>{"BV1a", "BV1b"}));
  EXPECT_EQ(signed_page.total, 75);
  // A search answer takes its total from page.total instead.
  const UploaderPage search_page =
      read_uploader_page(R"({"code":0,"data":{"archives":[{"bvid":"BV1c"}],"page":{"total":"x"}}})",
                         UploaderAnswer::kArchiveSearch);
  EXPECT_EQ(search_page.bvids, std::vector<std::string>{"BV1c"});
  EXPECT_EQ(search_page.total, -1);  // not a number: unknown
  // Text that does not parse gives an empty page rather than an error.
  EXPECT_TRUE(read_uploader_page("not json", UploaderAnswer::kSignedList).bvids.empty());

  // listed counts every media entry, 4 here, while entries keeps 3 because the empty bvid is
  // dropped; any attr other than 0 marks the entry gone but keeps its id.
  const FavouritesPage favourites = read_favourites_page(
      R"({"code":0,"data":{"medias":[{"bvid":"BV1d","attr":0},{"bvid":"BV1e","attr":9},)"
      R"({"bvid":"","attr":0},{"bvid":"BV1f","attr":1}],"has_more":false}})");
  ASSERT_EQ(favourites.entries.size(), 3u);
  EXPECT_EQ(favourites.listed, 4);
  EXPECT_FALSE(favourites.entries[0].gone);
  EXPECT_TRUE(favourites.entries[1].gone);
  EXPECT_TRUE(favourites.entries[2].gone);
  EXPECT_EQ(favourites.entries[2].bvid, "BV1f");
  EXPECT_FALSE(favourites.has_more);
  // A missing has_more counts as more to come.
  EXPECT_TRUE(read_favourites_page(R"({"data":{"medias":[]}})").has_more);
}

// Every id goes into the lookup address as it is: one that could change the
// address (or a folder name) is passed over like a missing one.
TEST(ListingAnswers, PassOverIdsThatAreNoPlainIds) {
  // Ids with query or fragment signs, path steps, spaces, a NUL, full-width letters or a percent
  // sign are all dropped. The number 12 is kept and read as the text "12".
  const std::string items =
      R"([{"bvid":"BV1&x=1#"},{"bvid":"../BV1"},{"bvid":"BV1 2"},{"bvid":"BV1\u0000"},)"
      R"({"bvid":"ＢＶ１"},{"bvid":"BV1%2F"},{"bvid":12},{"bvid":"BV1PelDemo01"}])";
  const std::vector<std::string> plain = {"12", "BV1PelDemo01"};
  EXPECT_EQ(read_uploader_page(R"({"code":0,"data":{"list":{"vlist":)" + items + "}}}",
                               UploaderAnswer::kSignedList)
                .bvids,
            plain);
  EXPECT_EQ(read_uploader_page(R"({"code":0,"data":{"archives":)" + items + "}}",
                               UploaderAnswer::kArchiveSearch)
                .bvids,
            plain);

  // A bad id with attr 0 is dropped entirely, but a gone entry (attr 9) keeps its place with its
  // id blanked. That gives listed 3 and entries 2.
  const FavouritesPage favourites = read_favourites_page(
      R"({"code":0,"data":{"medias":[{"bvid":"BV1?a","attr":0},{"bvid":"BV1/..","attr":9},)"
      R"({"bvid":"BV1d","attr":0}]}})");
  EXPECT_EQ(favourites.listed, 3);
  ASSERT_EQ(favourites.entries.size(), 2u);
  EXPECT_TRUE(favourites.entries[0].gone);
  EXPECT_EQ(favourites.entries[0].bvid, "");
  EXPECT_EQ(favourites.entries[1].bvid, "BV1d");
}

}  // namespace
}  // namespace pelmora
