// Uploader pages and favourites folders against the sample service.
#include "service/video_listing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "service/link_classifier.h"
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
    ctx_.hosts = service_.hosts();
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

  SampleService service_;
  test::TempDir run_;
  AppContext ctx_{run_.str()};
  std::vector<std::string> added_;
  std::vector<std::string> titles_at_add_;
};

TEST(ListingAddresses, FollowTheServiceShapes) {
  const ServiceHosts real;
  EXPECT_EQ(uploader_list_address(
                "https://space.bilibili.com/123/video?tid=0&page=2&keyword=&order=pubdate", real),
            "https://api.bilibili.com/x/space/arc/search?mid=123&ps=30&tid=0&pn=2&keyword=&order="
            "pubdate&jsonp=jsonp");
  // Letter case is ignored; a link of another origin is sent as it is.
  EXPECT_EQ(uploader_list_address("HTTPS://Space.Bilibili.com/9/VIDEO?tid=0&PAGE=3", real),
            "https://api.bilibili.com/x/space/arc/search?mid=9&ps=30&tid=0&pn=3&jsonp=jsonp");
  EXPECT_EQ(uploader_list_address("http://example.org/9/video?tid=0", real),
            "http://example.org/9&ps=30&tid=0&jsonp=jsonp");
  EXPECT_EQ(favourites_page_address("77", 3, real),
            "https://api.bilibili.com/x/v3/fav/resource/list?media_id=77&pn=3&ps=20&keyword=&"
            "order=mtime&type=0&tid=0&platform=web");
}

TEST_F(VideoListingTest, UploaderWithSevenVideosAddsEachThenSaysDone) {
  ctx_.form.set_text(ctl::kParseLink2,
                     service_.origin() + "/10001/video?tid=0&keyword=&order=pubdate");
  const ListingResult result = add_uploader_page(ctx_, [this](std::string_view bvid) {
    added_.emplace_back(bvid);
    titles_at_add_.push_back(ctx_.status_line.status_title());
    return add_video(ctx_, bvid);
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
  EXPECT_EQ(list_targets("/x/space/arc/search"),
            std::vector<std::string>{
                "/x/space/arc/search?mid=10001&ps=30&tid=0&keyword=&order=pubdate&jsonp=jsonp"});
}

TEST_F(VideoListingTest, UploaderPageLinksAskForTheirPage) {
  const std::string space = service_.origin() + "/" + std::string(sample::kSeventyFiveVideoMid);
  struct Case {
    std::string link;
    std::string page_query;  // what the list request must hold
    int listed;
  };
  const std::vector<Case> cases = {
      {space + "/video?tid=0&page=3&keyword=&order=pubdate", "&pn=3&", 15},
      {space + "/video?tid=0&page=2", "&pn=2&", 30},
      // A bare space link: the newest 30 only, no page asked for.
      {classify_link(space, ctx_.hosts).payload, "&order=pubdate&jsonp=jsonp", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    service_.clear_requests();
    added_.clear();
    ctx_.form.set_text(ctl::kParseLink2, c.link);
    const ListingResult result = add_uploader_page(ctx_, recorder());
    EXPECT_EQ(result.videos_listed, c.listed);
    EXPECT_EQ(std::set<std::string>(added_.begin(), added_.end()).size(), added_.size());
    const std::vector<std::string> targets = list_targets("/x/space/arc/search");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_NE(targets[0].find(c.page_query), std::string::npos) << targets[0];
    EXPECT_NE(targets[0].find("mid=10075&ps=30&"), std::string::npos) << targets[0];
    if (c.page_query.find("pn=") == std::string::npos) {
      EXPECT_EQ(targets[0].find("pn="), std::string::npos) << targets[0];
    }
    EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
  }
}

TEST_F(VideoListingTest, FavouritesWith45VideosReadsPagesUntilAnEmptyOne) {
  const ListingResult result = add_favourites(ctx_, sample::kFolder45);
  EXPECT_EQ(result.videos_listed, 45);
  EXPECT_EQ(result.rows_added, 45);
  EXPECT_TRUE(result.failed_videos.empty());
  EXPECT_TRUE(result.list_error.empty());
  ASSERT_EQ(ctx_.download_list.row_count(), 45);
  EXPECT_EQ(ctx_.download_list.get_cell(0, kColumnTitle).empty(), false);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");

  const std::vector<std::string> targets = list_targets("/x/v3/fav/resource/list");
  ASSERT_EQ(targets.size(), 4u);
  for (int page = 1; page <= 4; ++page) {
    EXPECT_EQ(targets[page - 1],
              "/x/v3/fav/resource/list?media_id=20045&pn=" + std::to_string(page) +
                  "&ps=20&keyword=&order=mtime&type=0&tid=0&platform=web");
  }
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

TEST_F(VideoListingTest, LostVideosAreReportedAndTheListingGoesOn) {
  const ListingResult result = add_favourites(ctx_, sample::kFolderWithLostVideo);
  EXPECT_EQ(result.videos_listed, 3);
  EXPECT_EQ(result.rows_added, 4);
  ASSERT_EQ(result.failed_videos.size(), 1u);
  EXPECT_EQ(result.failed_videos[0].bvid, sample::kUnknownBvid);
  EXPECT_EQ(result.failed_videos[0].error_text, "错误代码:-404");
  // The closing message replaces the lookup's error.
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

// A refused or failed list request is not reported as done.
TEST_F(VideoListingTest, FailedListRequestsShowTheirErrorInsteadOfDone) {
  ctx_.form.set_text(ctl::kParseLink2, service_.origin() + "/99999/video?tid=0");
  ListingResult result = add_uploader_page(ctx_, recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(result.list_error, "错误代码:-404");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-404");

  // An empty folder id asks for "media_id=" with nothing after it.
  result = add_favourites(ctx_, "", recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-400");
  EXPECT_EQ(list_targets("/x/v3/fav/resource/list").at(0).find("?media_id=&pn=1&"),
            std::string("/x/v3/fav/resource/list").size());

  // A refusal in the middle of a folder ends the walk there.
  service_.clear_requests();
  service_.set_fault("/x/v3/fav/resource/list",
                     {.kind = FaultKind::kRefuse, .query_contains = "&pn=2&"});
  result = add_favourites(ctx_, sample::kFolder45, recorder());
  EXPECT_EQ(result.videos_listed, 20);
  EXPECT_EQ(result.list_error, "请求被拦截");
  EXPECT_EQ(list_targets("/x/v3/fav/resource/list").size(), 2u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 请求被拦截");

  // No answer at all.
  service_.stop();
  result = add_favourites(ctx_, sample::kFolder45, recorder());
  EXPECT_EQ(result.videos_listed, 0);
  EXPECT_FALSE(result.list_error.empty());
  EXPECT_NE(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

}  // namespace
}  // namespace pelmora
