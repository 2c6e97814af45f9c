// Uploader pages, favourites folders, collections, series and watch later
// against the sample service.
#include "app/listing_add.h"

#include "app/add_commands.h"
#include "app/add_video_to_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/link_classifier.h"
#include "service/listing_source.h"
#include "service/login_cookies.h"
#include "service/video_listing.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"

namespace pelmora {
namespace {

class VideoListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
  }

  // Records each id and the status title at that moment; adds nothing.
  AddOneVideo recorder() {
    return [this](std::string_view bvid) {
      added_.emplace_back(bvid);
      titles_at_add_.push_back(ctx_.status_line.status_title());
      return AddVideoResult{};
    };
  }

  std::vector<std::string> list_targets(std::string_view prefix) const {
    std::vector<std::string> targets;
    for (const ReceivedRequest& request : service_.requests_to(prefix))
      targets.push_back(request.target);
    return targets;
  }

  ListingResult list_uploader(const std::string& link, UploaderScope scope) {
    return add_uploader_videos(ctx_, link, scope, recorder());
  }

  std::string space(std::string_view mid) const {
    return service_.origin() + "/" + std::string(mid);
  }

  void set_refusals(int burst, bool always) {
    ServiceRules rules = service_.rules();
    rules.refusal_burst = burst;
    rules.refuse_always = always;
    service_.set_rules(rules);
  }

  SampleService service_;
  test::TempDir run_;
  AppContext ctx_{run_.str()};
  std::vector<std::string> added_;
  std::vector<std::string> titles_at_add_;
};

TEST_F(VideoListingTest, UploaderWithSevenVideosAddsEachThenSaysDone) {
  const ListingResult result = add_uploader_videos(
      ctx_, space(sample::kSevenVideoMid) + "/video?tid=0&keyword=&order=pubdate",
      UploaderScope::kOnePage, [this](std::string_view bvid) {
        added_.emplace_back(bvid);
        titles_at_add_.push_back(ctx_.status_line.status_title());
        return add_video_to_list(ctx_, bvid);
      });

  const std::vector<std::string> expected = {"BV1PelOne001", "BV1PelThree1", "BV1PelStaff1",
                                             "BV1PelTitle1", "BV1PelDesc01", "BV1PelEpoch1",
                                             "BV1PelMidn01"};
  EXPECT_EQ(added_, expected);
  EXPECT_EQ(titles_at_add_, std::vector<std::string>(7, "Pelmora"));
  EXPECT_EQ(result.videos_listed, 7);
  EXPECT_EQ(result.rows_added, 9);  // the three-part video brings three rows
  EXPECT_EQ(ctx_.download_list.row_count(), 9);
  EXPECT_EQ(ctx_.task_queue.item_count(), 9);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");

  // One signed call, as a browser sends it; the old call is never asked.
  EXPECT_EQ(service_.count_requests("/x/space/arc/search"), 0u);
  const std::vector<ReceivedRequest> calls = service_.requests_to("/x/space/wbi/arc/search");
  ASSERT_EQ(calls.size(), 1u);
  const std::string& target = calls[0].target;
  for (const char* part : {"dm_cover_img_str=", "dm_img_list=%5B%5D", "dm_img_str=V2ViR0wg",
                           "keyword=&mid=10001&order=pubdate&order_avoided=true&platform=web&"
                           "pn=1&ps=30&tid=0&web_location=1550101&wts=",
                           "&w_rid="}) {
    EXPECT_NE(target.find(part), std::string::npos) << part << " in " << target;
  }
  EXPECT_NE(calls[0].header("Cookie").find("buvid3="), std::string::npos);
}

TEST_F(VideoListingTest, PageLinksAddTheirPageAndSpacesAddEverything) {
  const std::string space75 = space(sample::kSeventyFiveVideoMid);
  struct Case {
    std::string link;
    UploaderScope scope;
    int listed;
    std::vector<std::string> pages;  // "pn=" of each list call
  };
  const std::vector<Case> cases = {
      {space75 + "/video?tid=0&page=3&keyword=&order=pubdate", UploaderScope::kOnePage, 15, {"3"}},
      {space75 + "/video?tid=0&page=2", UploaderScope::kOnePage, 30, {"2"}},
      {space75 + "/video?tid=0&pn=2", UploaderScope::kOnePage, 30, {"2"}},
      // A bare space link: every video, page after page until the count is reached.
      {classify_link(space75, ctx_.hosts).payload, UploaderScope::kWholeSpace, 75, {"1", "2", "3"}},
      {space(sample::kSevenVideoMid), UploaderScope::kWholeSpace, 7, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    service_.clear_requests();
    added_.clear();
    const ListingResult result = list_uploader(c.link, c.scope);
    EXPECT_EQ(result.videos_listed, c.listed);
    EXPECT_TRUE(result.list_error.empty()) << result.list_error;
    EXPECT_EQ(std::set<std::string>(added_.begin(), added_.end()).size(), added_.size());
    std::vector<std::string> pages;
    for (const std::string& target : list_targets("/x/space/wbi/arc/search")) {
      const std::size_t at = target.find("&pn=");
      pages.push_back(target.substr(at + 4, target.find('&', at + 1) - at - 4));
      EXPECT_NE(target.find("mid=" +
                            std::string(c.link.find("10075") != std::string::npos
                                            ? sample::kSeventyFiveVideoMid
                                            : sample::kSevenVideoMid) +
                            "&"),
                std::string::npos);
    }
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
  }
}

TEST_F(VideoListingTest, RefusedSignedListFallsBackToTheArchiveSearch) {
  // The service no longer takes the signature (or the keys went stale).
  service_.set_fault("/x/space/wbi/arc/search",
                     {.kind = FaultKind::kServiceError, .code = -352, .message = "风控校验失败"});
  const ListingResult result =
      list_uploader(classify_link(space(sample::kSeventyFiveVideoMid), ctx_.hosts).payload,
                    UploaderScope::kWholeSpace);
  EXPECT_EQ(result.videos_listed, 75);
  EXPECT_TRUE(result.list_error.empty()) << result.list_error;
  // Once refused, the signed call is not asked again for this listing.
  EXPECT_EQ(service_.count_requests("/x/space/wbi/arc/search"), 1u);
  const std::vector<std::string> targets = list_targets("/x/series/recArchivesByKeywords");
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], "/x/series/recArchivesByKeywords?mid=10075&keywords=&ps=30&pn=1");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
}

// The archive search knows neither partitions nor orders: a page that asks
// for either waits the refusal out instead and never adds other videos.
TEST_F(VideoListingTest, ArchiveSearchStandsInOnlyWhereItListsTheSameVideos) {
  service_.set_fault("/x/space/wbi/arc/search",
                     {.kind = FaultKind::kServiceError, .code = -352, .message = "风控校验失败"});
  const std::string page = space(sample::kSeventyFiveVideoMid) + "/video?";
  struct Case {
    std::string query;
    bool stands_in;
  };
  const std::vector<Case> cases = {
      {"tid=0&keyword=&order=pubdate", true},
      {"tid=0&keyword=%E7%8C%AB&order=pubdate", true},  // the search takes keywords
      {"tid=0", true},
      {"tid=17&keyword=&order=pubdate", false},
      {"tid=0&keyword=&order=click", false},
      {"tid=0&keyword=&order=stow", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    service_.clear_requests();
    added_.clear();
    const UploaderQuery query = *uploader_query(page + c.query, ctx_.hosts);
    EXPECT_EQ(archives_list_the_same(query), c.stands_in);
    const ListingResult result = list_uploader(page + c.query, UploaderScope::kOnePage);
    const std::vector<std::string> searches = list_targets("/x/series/recArchivesByKeywords");
    if (c.stands_in) {
      EXPECT_EQ(result.videos_listed, 30);
      EXPECT_TRUE(result.list_error.empty()) << result.list_error;
      ASSERT_EQ(searches.size(), 1u);
      EXPECT_NE(searches[0].find("keywords=" + wbi_percent_encode(query.keyword) + "&"),
                std::string::npos);
      EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
    } else {
      EXPECT_TRUE(searches.empty());
      EXPECT_TRUE(added_.empty());
      EXPECT_EQ(result.list_error, "风控校验失败");
      // Once, then once after each of the session's waits.
      EXPECT_EQ(service_.count_requests("/x/space/wbi/arc/search"), 4u);
      EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 风控校验失败");
    }
  }
}

// The closing message tells how many listed videos could not be added; gone
// ones are passed over and do not count.
TEST_F(VideoListingTest, DoneMessagesCountTheVideosThatFailed) {
  const auto failing = [this](std::string_view bvid) {
    added_.emplace_back(bvid);
    AddVideoResult result;
    if (bvid == "BV1PelOne001")
      result = {.error_text = "错误代码:-404", .error_code = "-404"};
    else if (bvid == "BV1PelThree1")
      result = {.error_text = "请求被拦截", .error_code = "-412"};
    else if (bvid == "BV1PelStaff1")
      result = {.error_text = "错误代码:62002", .error_code = "62002"};
    return result;
  };
  ListingResult result = add_uploader_videos(ctx_, space(sample::kSevenVideoMid) + "/video?tid=0",
                                             UploaderScope::kOnePage, failing);
  EXPECT_EQ(result.videos_listed, 7);
  EXPECT_EQ(result.videos_skipped, 1);
  ASSERT_EQ(result.failed_videos.size(), 2u);
  EXPECT_EQ(result.failed_videos[1].bvid, "BV1PelThree1");
  EXPECT_EQ(result.failed_videos[1].error_text, "请求被拦截");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成，2个视频添加失败");

  // Folder 20003 lists One001 and Three1 beside a deleted entry.
  result = add_favourites(ctx_, sample::kFolderWithLostVideo, failing);
  EXPECT_EQ(result.failed_videos.size(), 2u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成，2个视频添加失败");
}

TEST_F(VideoListingTest, RefusalBurstIsWaitedOutAndPermanentRefusalEndsWithTheMessage) {
  const std::string link = classify_link(space(sample::kSeventyFiveVideoMid), ctx_.hosts).payload;
  set_refusals(3, false);
  ListingResult result = list_uploader(link, UploaderScope::kWholeSpace);
  EXPECT_EQ(result.videos_listed, 75);
  EXPECT_TRUE(result.list_error.empty()) << result.list_error;
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");

  set_refusals(0, true);
  added_.clear();
  result = list_uploader(link, UploaderScope::kWholeSpace);
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(result.list_error, "请求被拦截");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 请求被拦截");

  result = add_favourites(ctx_, sample::kFolder45, recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(result.list_error, "请求被拦截");
}

// A service that answers -799 to more than five calls a second: the session's
// spacing keeps a whole uploader's add (list, info and tag calls) below it.
TEST_F(VideoListingTest, SpacedCallsStayUnderTheRateLimit) {
  ServiceRules rules = service_.rules();
  rules.calls_per_second = 5;
  service_.set_rules(rules);
  ServiceSessionOptions manners = test::quick_session_options();
  manners.call_spacing_ms = 250;
  manners.retry_delays_ms = {};  // a refusal would end the listing at once
  make_service_session(ctx_, manners);

  const ListingResult result = add_uploader_videos(ctx_, space(sample::kSevenVideoMid) + "/video",
                                                   UploaderScope::kWholeSpace);
  EXPECT_TRUE(result.list_error.empty()) << result.list_error;
  EXPECT_TRUE(result.failed_videos.empty());
  EXPECT_EQ(result.videos_listed, 7);
  EXPECT_EQ(result.rows_added, 9);
  // One info call a video: the detail call, which brings the tags too.
  EXPECT_EQ(service_.count_requests("/x/web-interface/view/detail/tag"), 0u);
  EXPECT_EQ(service_.count_requests("/x/web-interface/view/detail"), 7u);
}

TEST_F(VideoListingTest, FavouritesWith45VideosReadPagesWhileThereAreMore) {
  const ListingResult result = add_favourites(ctx_, sample::kFolder45);
  EXPECT_EQ(result.videos_listed, 45);
  EXPECT_EQ(result.rows_added, 45);
  EXPECT_TRUE(result.failed_videos.empty());
  EXPECT_TRUE(result.list_error.empty());
  ASSERT_EQ(ctx_.download_list.row_count(), 45);
  EXPECT_EQ(ctx_.download_list.get_cell(0, kColumnTitle).empty(), false);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");

  // The third page says there are no more.
  const std::vector<std::string> targets = list_targets("/x/v3/fav/resource/list");
  ASSERT_EQ(targets.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(targets[page - 1],
              "/x/v3/fav/resource/list?media_id=20045&pn=" + std::to_string(page) +
                  "&ps=20&keyword=&order=mtime&type=0&tid=0&platform=web");
  }
}

// Looked up several at a time, the videos' rows still come in the folder's
// order: the first one, held back, keeps its place at the top. Their shared
// cover is fetched once.
TEST_F(VideoListingTest, VideosAddedSeveralAtATimeKeepTheFoldersOrderAndShareTheirCover) {
  service_.set_fault("/x/web-interface/view/detail",
                     {.kind = FaultKind::kNone, .delay_ms = 500, .query_contains = "BV1PelG01001"});
  const ListingResult result = add_favourites(ctx_, sample::kFolder45);
  EXPECT_EQ(result.rows_added, 45);
  EXPECT_TRUE(result.failed_videos.empty());
  ASSERT_EQ(ctx_.download_list.row_count(), 45);
  for (int row = 0; row < 45; ++row) {
    char bvid[16];
    std::snprintf(bvid, sizeof bvid, "BV1PelG01%03d", row + 1);
    const auto video = service_.catalog().video(bvid);
    ASSERT_TRUE(video.has_value()) << bvid;
    EXPECT_EQ(ctx_.download_list.get_cell(row, kColumnTitle), video->at("title").get<std::string>())
        << row;
  }
  EXPECT_EQ(service_.count_requests("/x/web-interface/view/detail"), 45u);
  EXPECT_EQ(service_.count_requests("/bfs/archive/"), 1u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

TEST_F(VideoListingTest, FavouritesStopAfterFiftyPages) {
  const ListingResult result = add_favourites(ctx_, sample::kFolderOver50Pages, recorder());
  EXPECT_EQ(result.videos_listed, 1000);
  EXPECT_EQ(added_.size(), 1000u);
  EXPECT_EQ(std::set<std::string>(added_.begin(), added_.end()).size(), 1000u);
  const std::vector<std::string> targets = list_targets("/x/v3/fav/resource/list");
  ASSERT_EQ(targets.size(), 50u);
  EXPECT_NE(targets.back().find("&pn=50&"), std::string::npos);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

TEST_F(VideoListingTest, GoneVideosArePassedOverAndTheListingGoesOn) {
  // The folder's middle entry is marked deleted: it is not even looked up.
  ListingResult result = add_favourites(ctx_, sample::kFolderWithLostVideo);
  EXPECT_EQ(result.videos_listed, 2);
  EXPECT_EQ(result.videos_skipped, 1);
  EXPECT_EQ(result.rows_added, 4);
  EXPECT_TRUE(result.failed_videos.empty());
  EXPECT_EQ(
      service_.count_requests("/x/web-interface/view?bvid=" + std::string(sample::kUnknownBvid)),
      0u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");

  // Entries that look fine but whose lookup says the video is gone are
  // passed over too; other lookup failures are reported.
  struct Case {
    int code;
    bool skipped;
  };
  for (const Case c :
       {Case{62002, true}, Case{62004, true}, Case{62012, true}, Case{-404, false}}) {
    SCOPED_TRACE(c.code);
    service_.set_fault("/x/web-interface/view",
                       {.kind = FaultKind::kServiceError,
                        .code = c.code,
                        .message = "稿件不可见",
                        .query_contains = std::string(sample::kOnePartBvid)});
    result = add_favourites(ctx_, sample::kFolderWithLostVideo);
    EXPECT_EQ(result.videos_listed, 2);
    EXPECT_EQ(result.videos_skipped, c.skipped ? 2 : 1);
    ASSERT_EQ(result.failed_videos.size(), c.skipped ? 0u : 1u);
    if (!c.skipped) {
      EXPECT_EQ(result.failed_videos[0].bvid, sample::kOnePartBvid);
      EXPECT_EQ(result.failed_videos[0].error_text, "错误代码:-404");
    }
    // The closing message replaces the lookup's error and counts it.
    EXPECT_EQ(ctx_.status_line.status_title(),
              c.skipped ? "Pelmora - 添加收藏夹完成" : "Pelmora - 添加收藏夹完成，1个视频添加失败");
  }
}

// A refused or failed list request is not reported as done.
TEST_F(VideoListingTest, FailedListRequestsShowTheirErrorInsteadOfDone) {
  ListingResult result = list_uploader(space("99999") + "/video?tid=0", UploaderScope::kOnePage);
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(result.list_error, "错误代码:-404");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-404");

  // An empty folder id asks for "media_id=" with nothing after it.
  result = add_favourites(ctx_, "", recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-400");
  EXPECT_EQ(list_targets("/x/v3/fav/resource/list").at(0).find("?media_id=&pn=1&"),
            std::string("/x/v3/fav/resource/list").size());

  // A link that names no uploader of the space host asks nothing.
  service_.clear_requests();
  result = list_uploader("http://example.org/9/video?tid=0", UploaderScope::kWholeSpace);
  EXPECT_EQ(result.list_error, "无法解析链接...");
  EXPECT_TRUE(service_.requests().empty());

  // A refusal in the middle of a folder that lasts past the retries ends the walk there.
  service_.clear_requests();
  service_.set_fault("/x/v3/fav/resource/list",
                     {.kind = FaultKind::kRefuse, .query_contains = "&pn=2&"});
  result = add_favourites(ctx_, sample::kFolder45, recorder());
  EXPECT_EQ(result.videos_listed, 20);
  EXPECT_EQ(result.list_error, "请求被拦截");
  // Page 1, then page 2 once and once after each of the three waits.
  EXPECT_EQ(list_targets("/x/v3/fav/resource/list").size(), 5u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 请求被拦截");

  // No answer at all.
  service_.stop();
  result = add_favourites(ctx_, sample::kFolder45, recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_FALSE(result.list_error.empty());
  EXPECT_NE(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

// Each new kind through the add procedure the download buttons run: its
// videos' rows in list order (a three-part video brings three), gone entries
// passed over, and the closing message of its kind.
TEST_F(VideoListingTest, CollectionsSeriesAndWatchLaterAddTheirRowsInOrder) {
  const SampleLoginCookies sample = service_.sign_in(SampleAccountKind::kNormal);
  LoginCookies login;
  login.sessdata = sample.sessdata;
  login.dede_user_id = sample.dede_user_id;
  current_session(ctx_)->set_login(login);

  std::vector<std::string> watch_later;
  for (int n = 1001; n <= 1022; ++n) {
    char bvid[16];
    std::snprintf(bvid, sizeof bvid, "BV1PelG%05d", n);
    watch_later.emplace_back(bvid);
  }
  watch_later.insert(watch_later.end(),
                     {std::string(sample::kThreePartBvid), std::string(sample::kOnePartBvid)});
  struct Case {
    std::string link;
    std::vector<std::string> bvids;
    int skipped;
    std::string done;
  };
  const std::vector<Case> cases = {
      {space(sample::kSevenVideoMid) + "/lists/4002?type=season",
       {"BV1PelOne001", "BV1PelThree1", "BV1PelStaff1"},
       0,
       "添加合集完成"},
      {space(sample::kSevenVideoMid) + "/channel/seriesdetail?sid=5002",
       {"BV1PelTitle1", "BV1PelDesc01"},
       0,
       "添加列表完成"},
      {service_.origin() + "/watchlater", watch_later, 1, "添加稍后再看完成"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const int first_row = ctx_.download_list.row_count();
    const LinkClassification link = classify_link(c.link, ctx_.hosts);
    const AddProcedureResult added = run_add_procedure(ctx_, link);
    std::vector<std::string> expected_titles;
    for (const std::string& bvid : c.bvids) {
      const auto video = service_.catalog().video(bvid);
      ASSERT_TRUE(video.has_value());
      expected_titles.insert(expected_titles.end(), video->at("pages").size(),
                             video->at("title").get<std::string>());
    }
    std::vector<std::string> titles;
    for (int row = first_row; row < ctx_.download_list.row_count(); ++row)
      titles.push_back(ctx_.download_list.get_cell(row, kColumnTitle));
    EXPECT_EQ(titles, expected_titles);
    EXPECT_EQ(added.rows_added, static_cast<int>(expected_titles.size()));
    EXPECT_TRUE(added.failures.empty());
    EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - " + c.done);

    const ListingResult listed = add_listing(ctx_, link, recorder());
    EXPECT_EQ(listed.videos_skipped, c.skipped);
    EXPECT_EQ(listed.videos_listed, static_cast<int>(c.bvids.size()));
  }
  // The lost entry of watch later is not even looked up.
  EXPECT_EQ(service_.count_requests("/x/web-interface/view/detail?bvid=" +
                                    std::string(sample::kUnknownBvid)),
            0u);
}

TEST_F(VideoListingTest, WatchLaterWithoutLoginFailsLikeAListing) {
  const std::string link = service_.origin() + "/list/watchlater?oid=1";
  const AddProcedureResult added = run_add_procedure(ctx_, classify_link(link, ctx_.hosts));
  EXPECT_EQ(added.rows_added, 0);
  ASSERT_EQ(added.failures.size(), 1u);
  EXPECT_EQ(added.failures[0].what, link);
  EXPECT_EQ(added.failures[0].error_text, kWatchLaterNeedsLogin);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 稍后再看需要登录，请先扫码登录");
  EXPECT_EQ(ctx_.download_list.row_count(), 0);

  // A failed page ends a collection with its error; what came before is still added.
  service_.set_fault("/x/polymer/web-space/seasons_archives_list",
                     {.kind = FaultKind::kServiceError, .query_contains = "page_num=3"});
  const ListingResult listed = add_listing(
      ctx_, classify_link(space("10075") + "/lists/4001?type=season", ctx_.hosts), recorder());
  EXPECT_EQ(listed.videos_listed, 60);
  EXPECT_EQ(listed.list_error, "错误代码:-404");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-404");
}

}  // namespace
}  // namespace pelmora
