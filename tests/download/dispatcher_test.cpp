#include "download/dispatcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/progress_cells.h"
#include "service/play_address.h"
#include "tests/support/download_fixture.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "tools/sample_service/synthetic_bytes.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::queue_task;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string synthetic_file(std::size_t size) {
  std::string bytes(size, '\0');
  fill_synthetic(0, bytes.data(), size);
  return bytes;
}

// Against the sample service, ticks driven by hand.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    // The single-file answer: these cases are of one transfer per part.
    ServiceRules rules = service_.rules();
    rules.dash = false;
    service_.set_rules(rules);
    test::use_service(ctx_, service_.hosts());
    set_setting(ctx_.settings, ctl::kMaxThreads, "5");
  }

  // Ticks until nothing waits and nothing runs; the actions of the ticks.
  std::vector<TickAction> run_until_idle() {
    std::vector<TickAction> actions;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      actions.push_back(dispatcher_.dispatcher_tick());
      if (engine_.idle())
        return actions;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the downloads did not end";
    return actions;
  }
  std::string cell(int row, int column) const { return ctx_.download_list.get_cell(row, column); }
  // GETs of video files, without the one-byte probes of the completeness check.
  std::size_t file_gets() const {
    std::size_t count = 0;
    for (const ReceivedRequest& request : service_.requests_to("/video-files/"))
      count += request.method == "GET" && request.header("Range") != kProbeRange ? 1 : 0;
    return count;
  }
  std::size_t requests_of(std::string_view method, std::string_view range = {}) const {
    std::size_t count = 0;
    for (const ReceivedRequest& request : service_.requests_to("/video-files/"))
      count += request.method == method && request.header("Range") == range ? 1 : 0;
    return count;
  }

  static constexpr std::string_view kProbeRange = "bytes=0-0";

  SampleService service_;
  TempDir dir_;
  test::DownloadObjects ctx_;
  DownloadEngine engine_{task_board(ctx_), test::quick_reports()};
  Dispatcher dispatcher_{dispatcher_inputs(ctx_), engine_};
};

TEST_F(DispatcherTest, ThreePartsDownloadCompleteThenExist) {
  const std::vector<std::size_t> sizes = {30000, 45000, 60000};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string cid(sample::kThreePartCids[i]);
    service_.set_file_size(std::stoull(cid), sizes[i]);
    paths.push_back(dir_ / ("第" + std::to_string(i + 1) + "集.mp4"));
    queue_task(ctx_, sample::kThreePartAid, cid, paths[i]);
  }
  // One task per tick.
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  EXPECT_EQ(ctx_.task_queue.item_count(), 2);
  run_until_idle();

  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(cell(row, kColumnStatus), "完成") << row;
    EXPECT_EQ(cell(row, kColumnSize), megabytes_cell(static_cast<int64_t>(sizes[row])));
    EXPECT_EQ(cell(row, kColumnDownloaded), cell(row, kColumnSize));
    EXPECT_TRUE(read_file(paths[row]) == synthetic_file(sizes[row])) << paths[row];
    EXPECT_FALSE(fs::exists(part_path_for(paths[row])));
  }
  ASSERT_EQ(file_gets(), 3u);
  for (const ReceivedRequest& request : service_.requests_to("/video-files/")) {
    EXPECT_EQ(request.header("Range"), "bytes=0-");
    // The file host serves only pages of the video site.
    EXPECT_EQ(request.header("Referer"), service_.origin() + "/");
  }
  EXPECT_EQ(engine_.running_downloads(), 0);

  // The same files again: checked, not fetched. The file host refuses HEAD,
  // so a one-byte ranged GET tells each length.
  for (std::size_t i = 0; i < 3; ++i)
    queue_task(ctx_, sample::kThreePartAid, sample::kThreePartCids[i], paths[i]);
  const std::vector<TickAction> actions = run_until_idle();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), TickAction::kAlreadyDownloaded), 3);
  for (int row = 3; row < 6; ++row) EXPECT_EQ(cell(row, kColumnStatus), "已存在") << row;
  EXPECT_EQ(file_gets(), 3u);
  EXPECT_EQ(requests_of("HEAD"), 3u);
  EXPECT_EQ(requests_of("GET", kProbeRange), 3u);
  for (const ReceivedRequest& request : service_.requests_to("/video-files/"))
    EXPECT_EQ(request.header("Referer"), service_.origin() + "/") << request.method;
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");
}

TEST_F(DispatcherTest, FailedTransfersKeepThePreviousFile) {
  const std::string bytes = synthetic_file(40000);
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), bytes.size());
  struct Case {
    std::string name;
    Fault fault;
    bool earlier_file;  // a file of another size is there before
    std::string status;
    bool replaced;
    bool part_kept;  // for the next attempt to resume
  };
  const std::vector<Case> cases = {
      {"forbidden",
       {.kind = FaultKind::kHttpStatus, .http_status = 403},
       true,
       "失败",
       false,
       false},
      {"cut", {.kind = FaultKind::kCutBody}, true, "失败", false, true},
      {"empty", {.kind = FaultKind::kEmptyBody}, true, "失败", false, false},
      // No length announced and none to be learnt: a clean end might still be
      // a cut, so it never replaces a file that is there...
      {"unannounced", {.kind = FaultKind::kCloseDelimited}, true, "失败", false, false},
      // ... and is taken where there is none.
      {"unannounced, no file", {.kind = FaultKind::kCloseDelimited}, false, "完成", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string video = dir_ / (c.name + ".mp4");
    if (c.earlier_file)
      write_file(video, "earlier");
    service_.set_fault("/video-files/", c.fault);
    const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
    run_until_idle();
    service_.clear_faults();

    EXPECT_EQ(cell(row, kColumnStatus), c.status);
    if (c.replaced) {
      EXPECT_TRUE(read_file(video) == bytes);
    } else if (c.earlier_file) {
      EXPECT_EQ(read_file(video), "earlier");
    }
    EXPECT_EQ(fs::exists(part_path_for(video)), c.part_kept);
    EXPECT_EQ(engine_.running_downloads(), 0);
  }
}

TEST_F(DispatcherTest, ReadOnlyFolderFailsAndKeepsThePreviousFile) {
  const std::string folder = dir_ / "locked";
  fs::create_directory(folder);
  const std::string video = folder + "/v.mp4";
  write_file(video, "earlier");
  ::chmod(folder.c_str(), 0555);
  const std::string probe = folder + "/probe";
  if (std::FILE* f = std::fopen(probe.c_str(), "w")) {
    // Root ignores the mode bits: block the temporary file instead.
    std::fclose(f);
    fs::remove(probe);
    fs::create_directory(part_path_for(video));
  }
  const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  run_until_idle();
  ::chmod(folder.c_str(), 0755);

  EXPECT_EQ(cell(row, kColumnStatus), "失败");
  EXPECT_EQ(read_file(video), "earlier");
  EXPECT_EQ(engine_.running_downloads(), 0);
}

TEST_F(DispatcherTest, RequeuedRunningRowFailsWithoutASecondTransfer) {
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), 40000);
  // About a second per transfer, so the first one surely still runs.
  service_.set_fault("/video-files/",
                     {.kind = FaultKind::kNone, .piece_bytes = 2000, .piece_delay_ms = 50});
  const std::string video = dir_ / "v.mp4";
  const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  ASSERT_EQ(engine_.active_count(), 1);

  EXPECT_TRUE(requeue_task(task_board(ctx_), row));
  EXPECT_EQ(cell(row, kColumnStatus), "重新下载");
  EXPECT_FALSE(requeue_task(task_board(ctx_), row));  // already reads "重新下载"
  EXPECT_EQ(ctx_.task_queue.item_count(), 1);
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kRefused);
  EXPECT_EQ(cell(row, kColumnStatus), "失败");

  run_until_idle();
  EXPECT_EQ(file_gets(), 1u);
  EXPECT_EQ(cell(row, kColumnStatus), "完成");  // the running transfer's own end
  EXPECT_EQ(read_file(video).size(), 40000u);
}

// A transfer cut mid-body keeps what arrived; "重新下载" fetches only the rest,
// with a fresh play address, and the file ends byte for byte whole.
TEST_F(DispatcherTest, RequeuedCutTransferResumesWhereItStopped) {
  const std::string bytes = synthetic_file(40000);
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), bytes.size());
  service_.set_fault("/video-files/", {.kind = FaultKind::kCutBody, .method = "GET", .times = 1});
  const std::string video = dir_ / "v.mp4";
  const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  run_until_idle();
  ASSERT_EQ(cell(row, kColumnStatus), "失败");
  ASSERT_EQ(fs::file_size(part_path_for(video)), 20000u);

  service_.clear_requests();
  ASSERT_TRUE(requeue_task(task_board(ctx_), row));
  run_until_idle();
  EXPECT_EQ(cell(row, kColumnStatus), "完成");
  EXPECT_EQ(cell(row, kColumnDownloaded), megabytes_cell(40000));
  EXPECT_TRUE(read_file(video) == bytes);
  EXPECT_FALSE(fs::exists(part_path_for(video)));
  // The address is asked anew: the streams, then (no DASH) the single file.
  EXPECT_EQ(service_.count_requests("/x/player/"), 2u);
  ASSERT_EQ(file_gets(), 1u);
  for (const ReceivedRequest& request : service_.requests_to("/video-files/")) {
    if (request.method == "GET" && request.header("Range") != kProbeRange) {
      EXPECT_EQ(request.header("Range"), "bytes=20000-");
      EXPECT_FALSE(request.header("If-Range").empty());
    }
  }
}

// One target, one writer: a second task of the same file waits its turn and
// then finds it complete; the file is fetched once and is whole.
TEST_F(DispatcherTest, TwoTasksOfOneFileDownloadItOnce) {
  const std::string bytes = synthetic_file(40000);
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), bytes.size());
  service_.set_fault("/video-files/",
                     {.kind = FaultKind::kNone, .piece_bytes = 4000, .piece_delay_ms = 50});
  const std::string video = dir_ / "v.mp4";
  const int first = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  const int second = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kDeferred);
  EXPECT_EQ(ctx_.task_queue.item_count(), 1);  // back in the queue
  const std::vector<TickAction> actions = run_until_idle();
  EXPECT_EQ(actions.back(), TickAction::kAlreadyDownloaded);

  EXPECT_EQ(cell(first, kColumnStatus), "完成");
  EXPECT_EQ(cell(second, kColumnStatus), "已存在");
  EXPECT_EQ(file_gets(), 1u);
  EXPECT_TRUE(read_file(video) == bytes);
  EXPECT_FALSE(fs::exists(part_path_for(video)));
}

// "清空" and the same video added again while its first transfer runs.
TEST_F(DispatcherTest, ReAddAfterClearingWaitsForTheRunningTransfer) {
  const std::string bytes = synthetic_file(40000);
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), bytes.size());
  service_.set_fault("/video-files/",
                     {.kind = FaultKind::kNone, .piece_bytes = 4000, .piece_delay_ms = 50});
  const std::string video = dir_ / "v.mp4";
  queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  {
    std::lock_guard lock(ctx_.list_lock);
    ctx_.download_list.clear_rows();
  }
  const int again = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kDeferred);
  run_until_idle();

  EXPECT_EQ(cell(again, kColumnStatus), "已存在");
  EXPECT_EQ(file_gets(), 1u);
  EXPECT_TRUE(read_file(video) == bytes);
}

// While a tick waits for the service, the list lock is free: "重新下载" of
// another row and a progress report go through at once.
TEST_F(DispatcherTest, NoNetworkWaitUnderTheListLock) {
  const int other = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "a.mp4");
  std::string text;
  ASSERT_TRUE(ctx_.task_queue.pop_text(text));  // the other row is done with
  queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "b.mp4");
  // Held far longer than the steps below need; stopping the service ends it.
  service_.set_fault("/x/player/", {.kind = FaultKind::kNone, .delay_ms = 60000});
  std::atomic<bool> tick_done{false};
  std::thread ticking([&] {
    dispatcher_.dispatcher_tick();
    tick_done = true;
  });
  while (service_.count_requests("/x/player/") == 0 && !tick_done)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_TRUE(requeue_task(task_board(ctx_), other));
  ProgressReport report;
  report.user_value = other;
  report.kind = ReportKind::progress;
  report.total = 1000;
  report.downloaded = 500;
  engine_.progress().on_download_progress(report, ctx_.download_list.generation());
  EXPECT_EQ(cell(other, kColumnDownloaded), megabytes_cell(500));
  EXPECT_FALSE(tick_done);  // both went through while the tick still waited

  service_.stop();
  ticking.join();
}

TEST_F(DispatcherTest, PlayAddressFailureLeavesTheRowAsItWas) {
  service_.set_fault("/x/player/", {.kind = FaultKind::kRefuse});  // signed and unsigned
  const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "v.mp4");
  run_until_idle();
  EXPECT_EQ(cell(row, kColumnStatus), "");
  EXPECT_FALSE(fs::exists(dir_ / "v.mp4"));
  EXPECT_EQ(file_gets(), 0u);
}

// A limit of 0 holds every task back (the steppers stop at 1; 0 is typed).
TEST_F(DispatcherTest, LimitFromTheSettings) {
  queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "v.mp4");
  for (const char* text : {"0", "-2"}) {
    set_setting(ctx_.settings, ctl::kMaxThreads, text);
    EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kNothingTaken) << text;
  }
  EXPECT_FALSE(dispatcher_.run_until_idle({}, 5));  // nothing can start
  set_setting(ctx_.settings, ctl::kMaxThreads, "1 个");
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  EXPECT_TRUE(dispatcher_.run_until_idle({}, 5));
  EXPECT_EQ(cell(0, kColumnStatus), "完成");
}

TEST_F(DispatcherTest, OneFillStartsAsManyAsTheLimitAllowsInTheListsOrder) {
  set_setting(ctx_.settings, ctl::kMaxThreads, "2");
  // Slow files, so that the two started still run when the fill ends.
  service_.set_fault("/video-files/",
                     {.piece_bytes = 1000, .piece_delay_ms = 100, .method = "GET"});
  const std::size_t size = 10000;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < 3; ++i) {
    service_.set_file_size(std::stoull(std::string(sample::kThreePartCids[i])), size);
    paths.push_back(dir_ / ("第" + std::to_string(i + 1) + "集.mp4"));
  }
  // First in the list: a part already complete, which takes no slot.
  write_file(paths[0], synthetic_file(size));
  for (std::size_t i = 0; i < 3; ++i)
    queue_task(ctx_, sample::kThreePartAid, sample::kThreePartCids[i], paths[i]);
  queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "v.mp4");

  EXPECT_EQ(dispatcher_.fill_free_slots(), 2);
  EXPECT_EQ(cell(0, kColumnStatus), "已存在");
  EXPECT_EQ(ctx_.task_queue.item_count(), 1);  // the last one waits its turn
  EXPECT_EQ(dispatcher_.fill_free_slots(), 0);
  // The transfers' threads send their requests after the fill.
  std::vector<std::string> started;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (started.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started.clear();
    for (const ReceivedRequest& request : service_.requests_to("/video-files/")) {
      if (request.method == "GET" && request.header("Range") != kProbeRange)
        started.push_back(request.path);
    }
  }
  // The next two of the list, not the last one (their requests may arrive in
  // either order).
  ASSERT_EQ(started.size(), 2u);
  for (const std::string_view cid : {sample::kThreePartCids[1], sample::kThreePartCids[2]}) {
    EXPECT_TRUE(started[0].find(cid) != std::string::npos ||
                started[1].find(cid) != std::string::npos)
        << cid;
  }

  service_.clear_faults();
  EXPECT_TRUE(dispatcher_.run_until_idle({}, 5));
  for (int row = 1; row < 4; ++row) EXPECT_EQ(cell(row, kColumnStatus), "完成") << row;
}

TEST_F(DispatcherTest, StatusLineShowsCountsAndClearsWhenNothingRunsOrWaits) {
  set_setting(ctx_.settings, ctl::kMaxThreads, "2");
  ProgressReport started;
  started.user_value = -1;
  started.kind = ReportKind::started;
  engine_.progress().on_download_progress(started, 0);
  engine_.progress().on_download_progress(started, 0);
  for (int i = 0; i < 5; ++i)
    queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / ("v" + std::to_string(i)));

  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kNothingTaken);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 正在下载:2  剩余任务:5");

  ProgressReport finished = started;
  finished.kind = ReportKind::finished;
  engine_.progress().on_download_progress(finished, 0);
  std::string text;
  while (ctx_.task_queue.pop_text(text)) {
  }
  dispatcher_.dispatcher_tick();
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 正在下载:1  剩余任务:0");

  // Not only from that exact text: when the last tasks were all "已存在" the
  // count of an earlier tick is left; it goes once nothing runs or waits.
  engine_.progress().on_download_progress(finished, 0);
  ctx_.status_line.show_status("正在下载:1  剩余任务:2");
  dispatcher_.dispatcher_tick();
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");

  // Other messages stay.
  ctx_.status_line.show_status("整页添加完成");
  dispatcher_.dispatcher_tick();
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
}

// After the last transfer the title is the bare program name again, also
// when a message came while the downloads ran; a run ends with no count left.
TEST_F(DispatcherTest, RunEndsWithTheBareTitle) {
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), 30000);
  queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, dir_ / "v.mp4");
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  ctx_.status_line.show_status("添加收藏夹完成");
  EXPECT_TRUE(dispatcher_.run_until_idle({}, 5));
  EXPECT_EQ(cell(0, kColumnStatus), "完成");
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");
}

TEST_F(DispatcherTest, TicksOnItsOwnThread) {
  Dispatcher ticking(dispatcher_inputs(ctx_), engine_, {.period_ms = 10});
  const std::string video = dir_ / "v.mp4";
  const int row = queue_task(ctx_, sample::kOnePartAid, sample::kOnePartCid, video);
  ASSERT_TRUE(ticking.start());
  EXPECT_FALSE(ticking.start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (cell(row, kColumnStatus) != "完成" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ticking.stop();
  EXPECT_EQ(cell(row, kColumnStatus), "完成");
  EXPECT_EQ(read_file(video).size(), 12645u);
}

TEST(TaskFields, ReadsIdsAsDigitsAndThePathPlain) {
  TaskFields fields;
  ASSERT_TRUE(read_task_fields(
      R"({"aid":"170001002","cid":25800000011,"视频路径":"C:\\下载\\a \"b\".mp4","任务ID":7})",
      fields));
  EXPECT_EQ(fields.aid, "170001002");
  EXPECT_EQ(fields.cid, "25800000011");
  EXPECT_EQ(fields.video_path, "C:\\下载\\a \"b\".mp4");
  EXPECT_EQ(fields.row, 7);
  EXPECT_FALSE(read_task_fields("not json", fields));
  EXPECT_EQ(play_address_path("1", "2"),
            "/x/player/playurl?avid=1&cid=2&qn=1&type=&otype=json&platform=html5&high_quality=1");
  EXPECT_EQ(running_status_text(2, 5), "正在下载:2  剩余任务:5");
}

}  // namespace
}  // namespace pelmora
