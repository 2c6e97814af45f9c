// Video info and the add procedure through the service session against the
// sample service with today's rules on: identity, tags from the tag call, and
// refusals waited out or ended.
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <string>

#include "library/add_video.h"

#include "app/add_video_to_list.h"
#include "library/tag_names.h"
#include "service/service_session.h"
#include "service/video_info.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

class AddVideoTodayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    ServiceRules rules;
    rules.today_mode = true;
    service_.set_rules(rules);
    ctx_ = std::make_unique<AppContext>(run_.str());
    start_up_core(*ctx_);
    ctx_->hosts = service_.hosts();
    make_service_session(*ctx_, {.call_spacing_ms = 1, .retry_delays_ms = {5, 5, 5}});
  }
  void set_refusals(int burst, bool always) {
    ServiceRules rules = service_.rules();
    rules.refusal_burst = burst;
    rules.refuse_always = always;
    service_.set_rules(rules);
  }
  std::size_t count_path(std::string_view path) const {
    std::size_t count = 0;
    for (const ReceivedRequest& request : service_.requests()) count += request.path == path;
    return count;
  }
  VideoInfo lookup(std::string_view bvid) {
    return lookup_video(bvid, {.hosts = ctx_->hosts, .session = current_session(*ctx_)});
  }

  test::TempDir run_;
  SampleService service_;
  std::unique_ptr<AppContext> ctx_;
};

TEST_F(AddVideoTodayTest, LookupGoesOutWithTheBrowserIdentity) {
  const VideoInfo first = lookup(sample::kThreePartBvid);
  ASSERT_TRUE(first.error_text.empty()) << first.error_text;
  EXPECT_EQ(first.parts.size(), 3u);
  ASSERT_TRUE(lookup(sample::kOnePartBvid).error_text.empty());

  // One call a video: the detail call brings the info and the tags.
  EXPECT_EQ(count_path("/x/web-interface/view/detail"), 2u);
  EXPECT_EQ(count_path("/x/web-interface/view"), 0u);
  for (const ReceivedRequest& request : service_.requests_to("/x/web-interface/view")) {
    EXPECT_NE(request.header("Cookie").find("buvid3=" + std::string(sample::kBuvid3)),
              std::string::npos);
    EXPECT_EQ(request.header("User-Agent").find("MSIE"), std::string::npos);
  }
  // The cookie is asked for once per run.
  EXPECT_EQ(count_path("/"), 1u);

  // An unknown video keeps the code rule.
  EXPECT_EQ(lookup(sample::kUnknownBvid).error_text, "错误代码:-404");
}

// Every request of an add, pictures and comments included, goes out as the
// same browser from the video site; the cookie only to the service's own
// calls and comment files, never to the picture paths.
TEST_F(AddVideoTodayTest, EveryRequestOfAnAddCarriesTheIdentityAndPicturesNoCookie) {
  const AddVideoResult result = add_video_to_list(*ctx_, sample::kStaffBvid);
  ASSERT_TRUE(result.error_text.empty()) << result.error_text;
  EXPECT_EQ(service_.count_requests("/bfs/archive/"), 1u);
  EXPECT_EQ(service_.count_requests("/bfs/face/"), 3u);
  EXPECT_EQ(service_.count_requests("/" + std::string(sample::kStaffCid) + ".xml"), 1u);

  const std::string cookie = "buvid3=" + std::string(sample::kBuvid3);
  for (const ReceivedRequest& request : service_.requests()) {
    SCOPED_TRACE(request.target);
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(request.header("Referer"), service_.origin() + "/");
    if (request.path.starts_with("/bfs/")) {
      EXPECT_EQ(request.header("Cookie"), "");
    } else if (request.path != "/") {
      EXPECT_EQ(request.header("Cookie"), cookie);
    }
  }
}

// One call gives the info and the tags; when the detail call fails, the
// view call and the tag call stand in, and the library is the same.
TEST_F(AddVideoTodayTest, OneCallAVideoWithTheTwoCallsAsFallback) {
  const auto series_nfo = [this] {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run_ / "下载")) {
      if (entry.path().filename() == "tvshow.nfo")
        return test::read_file(entry.path().string());
    }
    return std::string();
  };
  const AddVideoResult result = add_video_to_list(*ctx_, sample::kTitleBvid);
  ASSERT_TRUE(result.error_text.empty()) << result.error_text;
  EXPECT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(count_path("/x/web-interface/view/detail"), 1u);
  EXPECT_EQ(count_path("/x/web-interface/view"), 0u);
  EXPECT_EQ(count_path("/x/web-interface/view/detail/tag"), 0u);
  EXPECT_EQ(service_.count_requests("/video/"), 0u);
  const std::string nfo = series_nfo();
  EXPECT_NE(nfo.find("生活"), std::string::npos) << nfo;

  std::filesystem::remove_all(run_ / "下载");
  service_.clear_requests();
  service_.set_fault("/x/web-interface/view/detail",
                     Fault{.kind = FaultKind::kServiceError, .query_contains = "bvid="});
  service_.set_fault("/x/web-interface/view/detail/tag", Fault{.kind = FaultKind::kNone});
  const AddVideoResult again = add_video_to_list(*ctx_, sample::kTitleBvid);
  ASSERT_TRUE(again.error_text.empty()) << again.error_text;
  EXPECT_EQ(count_path("/x/web-interface/view"), 1u);
  EXPECT_EQ(count_path("/x/web-interface/view/detail/tag"), 1u);
  EXPECT_EQ(series_nfo(), nfo);
  EXPECT_EQ(fetch_tag_names(sample::kTitleBvid, ctx_->hosts, current_session(*ctx_)), "生活|日常");
}

TEST_F(AddVideoTodayTest, TagsFallBackToThePageOnlyWhenTheTagCallFails) {
  // Today the page answers a challenge, so a failed tag call gives no tags.
  service_.set_fault("/x/web-interface/view/detail/tag", Fault{.kind = FaultKind::kHttpStatus});
  EXPECT_EQ(fetch_tag_names(sample::kTitleBvid, ctx_->hosts, current_session(*ctx_)), "");
  EXPECT_EQ(service_.count_requests("/video/"), 1u);

  ServiceRules rules = service_.rules();
  rules.today_mode = false;
  service_.set_rules(rules);
  EXPECT_EQ(fetch_tag_names(sample::kTitleBvid, ctx_->hosts, current_session(*ctx_)), "生活|日常");
}

TEST_F(AddVideoTodayTest, BurstOfRefusalsIsWaitedOut) {
  set_refusals(2, false);
  const AddVideoResult result = add_video_to_list(*ctx_, sample::kOnePartBvid);
  ASSERT_TRUE(result.error_text.empty()) << result.error_text;
  EXPECT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(count_path("/x/web-interface/view/detail"), 3u);
}

TEST_F(AddVideoTodayTest, PermanentRefusalEndsWithTheMessage) {
  set_refusals(0, true);
  const AddVideoResult result = add_video_to_list(*ctx_, sample::kOnePartBvid);
  EXPECT_EQ(result.error_text, "请求被拦截");
  EXPECT_TRUE(result.rows.empty());
  EXPECT_TRUE(ctx_->status_line.status_title().ends_with("请求被拦截"));
  // One try and one per retry delay, then it stops; a refusal is no reason
  // to ask the view call as well.
  EXPECT_EQ(count_path("/x/web-interface/view/detail"), 4u);
  EXPECT_EQ(count_path("/x/web-interface/view"), 0u);
}

}  // namespace
}  // namespace pelmora
