// The desktop program's sync rounds as jobs, and the 自动同步 timer, against
// the sample service: a subscription to its demo favourites folder (three
// videos, five parts).
#include "app/sync_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/auto_sync.h"
#include "app/subscription_edits.h"
#include "app/sync_lock.h"
#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/form.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

// Bound in milliseconds for every wait in this file (recorder, turn counter, job runner idle and
// the download polling loop), so a stuck round fails the test after one minute instead of hanging
// it.
constexpr int kWaitMs = 60000;
// The demo folder lists three videos but five parts, and the download list holds one row per part,
// so row counts compare against 5 while round records compare against 3.
constexpr int kDemoParts = 5;

// The rounds' results as the end observer hands them over.
class RoundRecorder {
 public:
  // The observer lambda captures this, so the recorder has to stay alive for as long as a round of
  // the watched job may still end.
  void watch(SyncJob& job) {
    job.set_end_observer([this](const SyncRoundResult& result) {
      // The push and the notify happen under the same mutex that wait_for checks, so a round
      // ending on the job's thread is never missed between the check and the sleep.
      std::lock_guard lock(mutex_);
      results_.push_back(result);
      ended_.notify_all();
    });
  }
  // Waits until `count` rounds have ended; false after the bound.
  bool wait_for(std::size_t count) {
    // The predicate form also covers rounds that ended before the wait began and spurious wakeups;
    // on timeout it returns the predicate's last value, false.
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                           [&] { return results_.size() >= count; });
  }
  // Returns a copy taken under the lock; vector::at throws for a round that never ended, so a
  // wrong index fails the test loudly.
  SyncRoundResult at(std::size_t index) {
    std::lock_guard lock(mutex_);
    return results_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  // One entry per ended round, in the order the observer was called.
  std::vector<SyncRoundResult> results_;
};

// Each test gets its own sample service and two temporary folders: run_ for the program's own
// files, library_ for downloads.
class SyncJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The streamed error explains why the sample service could not start; the assertion in SetUp
    // stops the test before any round runs.
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
    set_setting(ctx_.settings, ctl::kSavePath, library_.str());
  }
  // Waiting for the job runner here keeps a round still running after the test body from touching
  // a service or folder being torn down.
  void TearDown() override { EXPECT_TRUE(ctx_.jobs.wait_idle(kWaitMs)); }

  void subscribe_demo_folder() {
    // The link is built from the running service's origin, so the subscription points at this
    // test's sample service and its demo folder.
    const SubscriptionEdit edit = subscribe(
        ctx_, service_.origin() + "/10010/favlist?fid=" + std::string(sample::kDemoFolder), "演示");
    ASSERT_TRUE(edit.changed) << edit.message;
  }

  SampleService service_;
  test::TempDir run_;
  test::TempDir library_;
  // Members are initialised in declaration order, so run_ exists before ctx_ takes its path;
  // destruction runs in reverse, so ctx_ goes first.
  AppContext ctx_{run_.str()};
};

// The round only adds; the window's dispatcher, already ticking, takes the
// rows' tasks like those of any other add and downloads them.
TEST_F(SyncJobTest, RoundAddsRowsThatTheRunningDispatcherDownloads) {
  subscribe_demo_folder();
  DownloadEngine engine(task_board(ctx_));
  // The dispatcher ticks every 20 ms and is started before the round, so the test shows it picks
  // up rows added while it is already running.
  Dispatcher dispatcher(dispatcher_inputs(ctx_), engine, {.period_ms = 20});
  ASSERT_TRUE(dispatcher.start());
  SyncJob job(ctx_);
  RoundRecorder rounds;
  rounds.watch(job);

  ASSERT_TRUE(job.start());
  ASSERT_TRUE(rounds.wait_for(1));
  const SyncRoundResult first = rounds.at(0);
  EXPECT_EQ(first.end, SyncEnd::kDone);
  ASSERT_EQ(first.subscriptions.size(), 1u);
  const RoundRecord& record = first.subscriptions[0].record;
  // First round: all three listed videos are new to the index, so listed, fresh and added are all
  // 3.
  EXPECT_EQ(record.listed, 3);
  EXPECT_EQ(record.fresh, 3);
  EXPECT_EQ(record.added, 3);
  EXPECT_EQ(record.failed, 0);
  // find(...) == 0 checks only that the title starts with this text.
  EXPECT_EQ(ctx_.status_line.status_title().find("Pelmora - 同步完成：新增 3 个视频"), 0u)
      << ctx_.status_line.status_title();

  // The round's job must end before polling, so every row it adds is already in the list.
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // Polls every 20 ms until all five rows read done, the task queue is empty and the engine is
  // idle, or the deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  const auto all_done = [this] {
    std::lock_guard lock(ctx_.list_lock);
    if (ctx_.download_list.row_count() != kDemoParts || ctx_.task_queue.item_count() != 0)
      return false;
    for (int row = 0; row < kDemoParts; ++row) {
      if (ctx_.download_list.get_cell(row, kColumnStatus) != kStatusDone)
        return false;
    }
    return true;
  };
  while (!(all_done() && engine.idle()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The dispatcher is stopped before the final check; all_done is asked again because the loop
  // also ends at the deadline.
  dispatcher.stop();
  ASSERT_TRUE(all_done());

  // The next round finds nothing new and says so.
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(rounds.wait_for(2));
  // The second round finds all three videos known: it adds none, shows the exact zero count and
  // leaves the row count at 5.
  EXPECT_EQ(rounds.at(1).subscriptions.at(0).record.added, 0);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 同步完成：新增 0 个视频");
  EXPECT_EQ(ctx_.download_list.row_count(), kDemoParts);
}

// Videos left waiting (added, never downloaded) come back only in the first
// round of a process: later their rows are still in the list.
TEST_F(SyncJobTest, WaitingVideosAreAddedAgainByTheFirstRoundOfAProcessOnly) {
  subscribe_demo_folder();
  {
    SyncJob job(ctx_);
    RoundRecorder rounds;
    rounds.watch(job);
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(rounds.wait_for(1));
    // The list was empty when this job began, so its first round has nothing waiting to bring
    // back.
    EXPECT_EQ(rounds.at(0).resumed, 0);
    // The observer runs at the job's end, just before the job counts as ended.
    ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
    // A later round of the same job resumes nothing even though the five rows are still in the
    // list.
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(rounds.wait_for(2));
    EXPECT_EQ(rounds.at(1).resumed, 0);
    EXPECT_EQ(ctx_.download_list.row_count(), kDemoParts);
    ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  }
  // A new process: a new job over an empty list.
  {
    // Emptying the queue and the rows under list_lock mimics a fresh process's empty list without
    // restarting the service.
    std::lock_guard lock(ctx_.list_lock);
    ctx_.task_queue.remove_all();
    ctx_.download_list.clear_rows();
  }
  // A new SyncJob counts as a new process: its first round brings back the three waiting videos as
  // five rows again.
  SyncJob next(ctx_);
  RoundRecorder rounds;
  rounds.watch(next);
  ASSERT_TRUE(next.start());
  ASSERT_TRUE(rounds.wait_for(1));
  EXPECT_EQ(rounds.at(0).resumed, 3);
  EXPECT_EQ(ctx_.download_list.row_count(), kDemoParts);
}

TEST_F(SyncJobTest, SecondStartWhileARoundRunsStartsNothing) {
  subscribe_demo_folder();
  // A round held at its start: the job of the same key does not end until released.
  std::mutex gate;
  std::unique_lock held(gate);
  ASSERT_EQ(ctx_.jobs.start([&gate] { std::lock_guard wait(gate); }, std::string(kSyncJobKey)),
            JobRunner::Start::kStarted);
  SyncJob job(ctx_);
  // running() reports true although this SyncJob started nothing itself, so it follows the
  // runner's key and not the object.
  EXPECT_TRUE(job.running());
  EXPECT_FALSE(job.start());
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 另一轮同步正在进行");
  // Resetting the title lets the next check show that start_unless_running refuses without writing
  // any status.
  ctx_.status_line.show_status({});
  EXPECT_FALSE(job.start_unless_running());
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");
  held.unlock();
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // No request for the favourites listing reached the service and no row was added: the refused
  // starts did no work.
  EXPECT_TRUE(service_.requests_to("/x/v3/fav/resource/list").empty());
  EXPECT_EQ(ctx_.download_list.row_count(), 0);
}

// pelmora-cli sync holding the run folder: the round does nothing and says so.
TEST_F(SyncJobTest, RoundOfAnotherProgramHoldingTheFolderIsNoFirstRound) {
  subscribe_demo_folder();
  SyncJob job(ctx_);
  RoundRecorder rounds;
  rounds.watch(job);
  {
    // A SyncLock taken on the lock file in the config folder acts as another program holding it
    // for the whole round.
    SyncLock other(config_dir(ctx_) + "/" + std::string(kSyncLockFileName));
    ASSERT_TRUE(other.held());
    ASSERT_TRUE(job.start());
    ASSERT_TRUE(rounds.wait_for(1));
  }
  // The lock was released when the block ended; the round had already ended as kBusy with the busy
  // text.
  EXPECT_EQ(rounds.at(0).end, SyncEnd::kBusy);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 另一轮同步正在进行");
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // With the lock free, the same job's next round runs through to kDone.
  ASSERT_TRUE(job.start());
  ASSERT_TRUE(rounds.wait_for(2));
  EXPECT_EQ(rounds.at(1).end, SyncEnd::kDone);
}

TEST(SyncEndTextTest, SaysWhatTheRoundDid) {
  // Builds a result with end left at its default, so the first three cases rely on that default
  // giving the completed text.
  const auto done = [](std::vector<RoundRecord> records, int lookup_failures) {
    SyncRoundResult result;
    for (RoundRecord& record : records) result.subscriptions.push_back({"订阅", std::move(record)});
    result.lookup_failures = lookup_failures;
    return result;
  };
  RoundRecord added_two;
  added_two.added = 2;
  RoundRecord added_one;
  added_one.added = 1;
  RoundRecord listing_failed;
  listing_failed.error = "啥都木有";
  SyncRoundResult failed;
  failed.end = SyncEnd::kFailed;
  failed.error = "订阅.json 无法读取";
  SyncRoundResult busy;
  busy.end = SyncEnd::kBusy;
  busy.error = std::string(kSyncBusyText);
  SyncRoundResult stopped;
  stopped.end = SyncEnd::kStopped;
  const struct {
    SyncRoundResult result;
    std::string text;
  } cases[] = {
      {done({}, 0), "同步完成：新增 0 个视频"},
      {done({added_two, added_one}, 0), "同步完成：新增 3 个视频"},
      {done({added_two, listing_failed}, 2), "同步完成：新增 2 个视频，3 项失败"},
      {failed, "同步失败：订阅.json 无法读取"},
      {busy, "另一轮同步正在进行"},
      {stopped, "同步已停止，下一轮继续"},
  };
  // Each text is the part after the program name; the status title tests above show it prefixed
  // with the program name and a dash.
  for (const auto& c : cases) EXPECT_EQ(sync_end_text(c.result), c.text);
}

// Box text is clamped to 1..1440 minutes; overflowing digits give 1440; text with no leading
// number gives 30; leading spaces are skipped and trailing text after digits is ignored, so "12分钟"
// gives 12 while "-" gives 30.
TEST(SyncIntervalTest, BoxTextGivesMinutesWithinBounds) {
  const struct {
    const char* text;
    int minutes;
  } cases[] = {{"45", 45}, {" 15", 15},  {"1", 1},       {"1440", 1440},
               {"0", 1},   {"-5", 1},    {"1441", 1440}, {"99999999999999999999", 1440},
               {"", 30},   {"分钟", 30}, {"-", 30},      {"12分钟", 12}};
  for (const auto& c : cases) EXPECT_EQ(sync_interval_minutes(c.text), c.minutes) << c.text;

  SyncSettings sync;
  sync.auto_sync = true;
  sync.interval_minutes = 90;
  // The flag and the minutes carry over unchanged from the saved sync settings.
  const AutoSyncSetting setting = auto_sync_setting(sync);
  EXPECT_TRUE(setting.on);
  EXPECT_EQ(setting.minutes, 90);
}

// Counts the timer's turns.
class TurnCounter {
 public:
  // Counted and signalled under one mutex, for the same reason as the round recorder.
  void turn() {
    std::lock_guard lock(mutex_);
    ++turns_;
    turned_.notify_all();
  }
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return turned_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                            [&] { return turns_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable turned_;
  int turns_ = 0;
};

TEST(AutoSyncTest, OnStartsARoundAtOnceThenEveryIntervalAndOffStops) {
  TurnCounter at_once;
  {
    // Real minutes: only the round at switching on can come within the test.
    AutoSync timer([&at_once] { at_once.turn(); });
    // Switching on starts one round at once, before any interval passes.
    timer.apply({.on = true, .minutes = 30});
    EXPECT_TRUE(timer.on());
    EXPECT_EQ(timer.minutes(), 30);
    EXPECT_TRUE(at_once.wait_for(1));
    timer.apply({.on = false, .minutes = 30});
    EXPECT_FALSE(timer.on());
  }
  TurnCounter repeated;
  // minute_ms = 1 makes each minute one millisecond, so minutes = 2 turns every 2 ms and four
  // turns come quickly: the immediate one plus repeats.
  AutoSync timer([&repeated] { repeated.turn(); }, {.minute_ms = 1});
  timer.apply({.on = true, .minutes = 2});
  EXPECT_TRUE(repeated.wait_for(4));
  // Applying new minutes while on keeps the timer on and takes the new interval.
  timer.apply({.on = true, .minutes = 3});
  EXPECT_TRUE(timer.on());
  EXPECT_EQ(timer.minutes(), 3);
  timer.apply({.on = false, .minutes = 3});
  EXPECT_FALSE(timer.on());
}

TEST_F(SyncJobTest, TimerStartsRoundsOfTheJob) {
  subscribe_demo_folder();
  SyncJob job(ctx_);
  RoundRecorder rounds;
  rounds.watch(job);
  {
    // With one-millisecond minutes most turns find a round already running, and
    // start_unless_running makes those turns start nothing.
    AutoSync timer([&job] { job.start_unless_running(); }, {.minute_ms = 1});
    timer.apply({.on = true, .minutes = 1});
    ASSERT_TRUE(rounds.wait_for(2));
    timer.apply({.on = false, .minutes = 1});
    EXPECT_FALSE(timer.on());
  }
  // A round the last turn started may still run; it reports to `rounds`.
  ASSERT_TRUE(ctx_.jobs.wait_idle(kWaitMs));
  // The first recorded round added all three videos; any later one finds them known and adds 0.
  EXPECT_EQ(rounds.at(0).subscriptions.at(0).record.added, 3);
  EXPECT_EQ(rounds.at(1).subscriptions.at(0).record.added, 0);
}

}  // namespace
}  // namespace pelmora
