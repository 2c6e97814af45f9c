// The download buttons' command: classify, prepare, start on a thread of its own.
#include "app/add_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "library/add_video.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"
#include "web/json_doc.h"

namespace pelmora {
namespace {

// Milliseconds every wait_idle below may take before the test fails.
constexpr int kWaitMs = 60000;

class AddCommandsTest : public ::testing::Test {
 protected:
  // Points the application context at the sample service's hosts, so every request a command makes
  // reaches that local service.
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
  }
  // After every test, the jobs a command started must have finished within kWaitMs, even in tests
  // that never waited themselves.
  void TearDown() override { EXPECT_TRUE(ctx_.jobs.wait_idle(kWaitMs)); }

  // Index of the selected main tab; 0 is the page the tests start on, and kDownloadListPage is
  // where a switch lands.
  int page() const { return ctx_.form.selected_page(ctl::kMainTabs); }

  SampleService service_;
  // Declared before ctx_ because members are built in declaration order and ctx_ is built from
  // run_.str().
  test::TempDir run_;
  AppContext ctx_{run_.str()};
};

using AddCommandsConcurrency = AddCommandsTest;

TEST_F(AddCommandsTest, UnrecognisedLinkOnlyShowsItsStatus) {
  // An empty text, plain text and an av link are all classed as Unrecognised.
  for (const std::string link : {"", "你好", "https://www.bilibili.com/video/av170001002"}) {
    ctx_.status_line.show_status({});
    EXPECT_EQ(start_add_from_link(ctx_, link, true), LinkKind::Unrecognised);
    EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 无法解析链接...");
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(ctx_.jobs.count(), 0);
  }
  // Not even one request reached the service for any of the three texts.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AddCommandsTest, PageLinkFromTheFirstBoxLandsInTheSecondAndSwitchesToTheList) {
  const std::string link = service_.origin() + "/10010/video?tid=0&page=2&keyword=&order=pubdate";
  set_setting(ctx_.settings, ctl::kParseLink, link);
  // Passing true here leads to the switch to kDownloadListPage, while the call with false further
  // down leaves page 0.
  EXPECT_EQ(start_add_from_link(
                ctx_, setting_text(*find_setting(ctl::kParseLink), ctx_.settings.get()), true),
            LinkKind::UploaderPage);
  EXPECT_EQ(setting_text(*find_setting(ctl::kParseLink2), ctx_.settings.get()), link);
  EXPECT_EQ(page(), kDownloadListPage);
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  const auto lists = service_.requests_to("/x/space/wbi/arc/search");
  ASSERT_EQ(lists.size(), 1u);
  // The uploader id from the link path becomes the mid parameter.
  EXPECT_NE(lists[0].target.find("mid=10010&"), std::string::npos);
  // The link's page=2 becomes pn=2, and each listing page asks for 30 videos.
  EXPECT_NE(lists[0].target.find("&pn=2&ps=30&tid=0&"), std::string::npos);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
}

TEST_F(AddCommandsTest, SpaceLinkIsRewrittenAndFavouritesKeepThePage) {
  // A bare space link is classed as UploaderSpace, and the second box gets the full video-listing
  // address.
  EXPECT_EQ(start_add_from_link(ctx_, service_.origin() + "/10010"), LinkKind::UploaderSpace);
  EXPECT_EQ(setting_text(*find_setting(ctl::kParseLink2), ctx_.settings.get()),
            service_.origin() + "/10010/video?tid=0&keyword=&order=pubdate");
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  EXPECT_EQ(ctx_.download_list.row_count(), 5);

  // A marker that shows whether the favourites call below touches the second box.
  set_setting(ctx_.settings, ctl::kParseLink2, "kept");
  EXPECT_EQ(start_add_from_link(ctx_, service_.origin() + "/10010/favlist?fid=30001", false),
            LinkKind::Favourites);
  EXPECT_EQ(setting_text(*find_setting(ctl::kParseLink2), ctx_.settings.get()), "kept");
  EXPECT_EQ(page(), 0);
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // Folder 30001 adds five rows after the five from uploader 10010.
  EXPECT_EQ(ctx_.download_list.row_count(), 10);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 添加收藏夹完成");
}

// A bare space link adds the whole space, not only its newest page.
TEST_F(AddCommandsTest, SpaceLinkAddsEveryVideoOfTheUploader) {
  EXPECT_EQ(start_add_from_link(
                ctx_, service_.origin() + "/" + std::string(sample::kSeventyFiveVideoMid)),
            LinkKind::UploaderSpace);
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // Every video of the space is added, not only one page.
  EXPECT_EQ(ctx_.download_list.row_count(), 75);
  EXPECT_EQ(ctx_.task_queue.item_count(), 75);
  std::set<std::string> titles;
  for (int row = 0; row < 75; ++row) titles.insert(ctx_.download_list.get_cell(row, kColumnTitle));
  EXPECT_EQ(titles.size(), 75u);
  // At 30 per listing page, 75 videos need ceil(75 / 30) = 3 listing requests.
  EXPECT_EQ(service_.count_requests("/x/space/wbi/arc/search"), 3u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
}

// Two clicks in quick succession with the same id: two procedures, each with
// its own rows and tasks, beside an uploader page adding at the same time.
TEST_F(AddCommandsConcurrency, QuickRepeatedAddsEachAddTheirOwnRows) {
  const std::string bvid(sample::kThreePartBvid);
  EXPECT_EQ(start_add_from_link(ctx_, bvid), LinkKind::SingleVideo);
  EXPECT_EQ(start_add_from_link(ctx_, bvid), LinkKind::SingleVideo);
  EXPECT_EQ(start_add_from_link(ctx_, service_.origin() + "/10010"), LinkKind::UploaderSpace);
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));

  // Three parts twice plus uploader 10010's five rows: 3 + 3 + 5 = 11.
  ASSERT_EQ(ctx_.download_list.row_count(), 11);
  EXPECT_EQ(ctx_.task_queue.item_count(), 11);
  std::set<int> task_rows;
  for (int row = 0; row < 11; ++row) {
    JsonDoc task;
    ASSERT_TRUE(task.parse(ctx_.download_list.get_cell(row, kColumnTask)));
    // Distinct task ids show each procedure made its own tasks, while the row numbers stay
    // consecutive in list order.
    task_rows.insert(static_cast<int>(task.get_number(kTaskId)));
    EXPECT_EQ(ctx_.download_list.get_cell(row, kColumnNumber), std::to_string(row + 1));
  }
  EXPECT_EQ(task_rows.size(), 11u);
}

// Each procedure works on the link it was started with: two uploader pages
// started at once add each uploader once, whatever the box shows meanwhile.
TEST_F(AddCommandsConcurrency, QuickUploaderStartsEachAddTheirOwnLink) {
  const std::string demo = service_.origin() + "/10010/video?tid=0&page=1";
  const std::string seven = service_.origin() + "/10001/video?tid=0&page=1";
  EXPECT_EQ(start_add_from_link(ctx_, demo), LinkKind::UploaderPage);
  EXPECT_EQ(start_add_from_link(ctx_, seven), LinkKind::UploaderPage);
  // Changing the box after both starts shows each job kept the link it was given.
  set_setting(ctx_.settings, ctl::kParseLink2, "typed meanwhile");
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));

  // Demo01, Demo02's three parts and Demo03; the seven videos with nine parts.
  ASSERT_EQ(ctx_.download_list.row_count(), 5 + 9);
  std::multiset<std::string> titles;
  for (int row = 0; row < 14; ++row) titles.insert(ctx_.download_list.get_cell(row, kColumnTitle));
  EXPECT_EQ(titles.count("样例单P视频"), 1u);
  EXPECT_EQ(titles.count("样例三P视频：通关实况"), 3u);
  std::multiset<std::string> mids;
  for (const ReceivedRequest& request : service_.requests_to("/x/space/wbi/arc/search")) {
    const std::size_t at = request.target.find("mid=");
    mids.insert(request.target.substr(at, request.target.find('&', at) - at));
  }
  // Each uploader was listed exactly once, and no listing came from the typed text.
  EXPECT_EQ(mids, (std::multiset<std::string>{"mid=10001", "mid=10010"}));
}

// The desktop's road: add threads fill the list while the dispatcher's thread
// takes their tasks and transfers run.
TEST_F(AddCommandsConcurrency, AddsAndTransfersRunAtOnce) {
  test::TempDir library;
  set_setting(ctx_.settings, ctl::kSavePath, library.str());
  set_setting(ctx_.settings, ctl::kMaxThreads, "3");
  DownloadEngine engine(task_board(ctx_));
  // The dispatcher takes queued tasks every 20 ms, with at most three transfers at once, while the
  // add jobs are still filling the list.
  Dispatcher dispatcher(dispatcher_inputs(ctx_), engine, {.period_ms = 20});
  ASSERT_TRUE(dispatcher.start());
  EXPECT_EQ(start_add_from_link(ctx_, std::string(sample::kThreePartBvid)), LinkKind::SingleVideo);
  EXPECT_EQ(start_add_from_link(ctx_, service_.origin() + "/10010/favlist?fid=30001"),
            LinkKind::Favourites);
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // Polls for up to 60 seconds after the add jobs finish, until every transfer has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!engine.idle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  dispatcher.stop();
  ASSERT_TRUE(engine.idle());

  // The three parts plus folder 30001's five rows.
  ASSERT_EQ(ctx_.download_list.row_count(), 8);
  for (int row = 0; row < 8; ++row)
    EXPECT_EQ(ctx_.download_list.get_cell(row, kColumnStatus), kStatusDone) << row;
}

}  // namespace
}  // namespace pelmora
