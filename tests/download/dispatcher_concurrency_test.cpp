// Dispatcher tests on FakePlayService (plain sockets, so they also run under
// ThreadSanitizer): file answers held back per cid make the order of events
// certain without timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "tests/support/download_fixture.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::FakePlayService;
using test::queue_task;
using test::read_file;
using test::TempDir;

constexpr std::string_view kAid = "170001001";

// Every task in these tests uses this one aid; only the cid differs, so each task's file and row
// are told apart by its cid.
DownloadEngineOptions quick_reports() {
  DownloadEngineOptions options;
  // A report period of 10 ms and a delay of 5 ms let progress and end reports reach the list soon
  // after a gate opens, so the polling waits end quickly.
  options.transfer.report_period_ms = 10;
  options.transfer.report_delay_ms = 5;
  options.transfer.stall_timeout_seconds = 10;
  return options;
}

// Calls the condition, which may itself tick the dispatcher, every 2 ms until it holds. It returns
// false after 60 seconds, so a hang fails an assertion instead of blocking the test run.
bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Members are built in declaration order, so ctx_ exists before engine_ and dispatcher_ read it
// through task_board and dispatcher_inputs. With a limit of two, the cases below can fill every
// slot with only a few held answers.
class GatedDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // All four origins passed to use_service are this fake service's own.
    test::use_service(ctx_,
                      {service_.origin(), service_.origin(), service_.origin(), service_.origin()});
    set_setting(ctx_.settings, ctl::kMaxThreads, "2");
  }
  // Ticks and tests idle in the same poll, so each place a finished transfer frees is refilled by
  // the next tick until nothing waits and nothing runs.
  void tick_until_idle() {
    ASSERT_TRUE(wait_for([this] {
      dispatcher_.dispatcher_tick();
      return engine_.idle();
    }));
  }
  std::string cell(int row, int column) const { return ctx_.download_list.get_cell(row, column); }

  FakePlayService service_;
  TempDir dir_;
  test::DownloadObjects ctx_;
  DownloadEngine engine_{task_board(ctx_), quick_reports()};
  Dispatcher dispatcher_{dispatcher_inputs(ctx_), engine_};
};

// Trace with the limit of 2: the first tick starts c0 and the queue drops from 5 to 4, the second
// starts c1 and leaves 3. With both held, the third tick takes nothing and the queue stays at 3.
TEST_F(GatedDispatcher, NeverMoreTransfersThanTheLimitAndOneStartPerTick) {
  std::vector<std::string> cids;
  for (int i = 0; i < 5; ++i) {
    cids.push_back("c" + std::to_string(i));
    service_.close_gate(cids.back());
    queue_task(ctx_, kAid, cids.back(), dir_ / (cids.back() + ".mp4"));
  }
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  EXPECT_EQ(ctx_.task_queue.item_count(), 4);
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  // Waits until both requests are held at the service, so both transfers are surely in flight
  // before the limit is tested.
  ASSERT_TRUE(service_.wait_held(2));
  // Neither transfer has reported yet; both count against the limit.
  EXPECT_EQ(dispatcher_.dispatcher_tick(), TickAction::kNothingTaken);
  EXPECT_EQ(engine_.active_count(), 2);
  EXPECT_EQ(ctx_.task_queue.item_count(), 3);

  // Let one transfer end at a time; each freed place takes one more task.
  for (const std::string& cid : cids) {
    service_.open_gate(cid);
    ASSERT_TRUE(wait_for([&] {
      dispatcher_.dispatcher_tick();
      // Checked after every tick of the poll, not only at the end, so any moment with three
      // transfers running would fail.
      EXPECT_LE(engine_.active_count(), 2);
      // An empty queue also ends the wait, so the loop moves on once every task has been taken;
      // tick_until_idle then finishes the rest.
      return read_file(dir_ / (cid + ".mp4")) == service_.file(cid) ||
             ctx_.task_queue.item_count() == 0;
    }));
  }
  tick_until_idle();
  // A peak of exactly 2 shows the service never held more than two requests and that the limit was
  // actually reached.
  EXPECT_EQ(service_.peak_held(), 2);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(cell(row, kColumnStatus), "完成") << row;
}

TEST_F(GatedDispatcher, ClearedRowsAreNotWrittenByEarlierTasks) {
  // A limit of 4 lets new0, new1 and the still-queued earlier task all start without waiting for
  // the held "old" one.
  set_setting(ctx_.settings, ctl::kMaxThreads, "4");
  service_.close_gate("old");
  service_.close_gate("queued");
  service_.set_file("new0", test::file_body(30000, "new0"));
  service_.set_file("new1", test::file_body(40000, "new1"));
  queue_task(ctx_, kAid, "old", dir_ / "old.mp4");        // row 0, running at the clear
  queue_task(ctx_, kAid, "queued", dir_ / "queued.mp4");  // row 1, still queued at the clear
  // Only one tick so far: "old" is running and "queued" is still in the task queue when the list
  // is cleared.
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  ASSERT_TRUE(service_.wait_held(1));

  // The clear empties the list, but the queue still holds the "queued" task. It is taken later and
  // runs against a list that no longer has its row.
  ctx_.download_list.clear_rows();
  // The new list has rows 0 and 1 again, for other tasks.
  ASSERT_EQ(queue_task(ctx_, kAid, "new0", dir_ / "new0.mp4"), 0);
  ASSERT_EQ(queue_task(ctx_, kAid, "new1", dir_ / "new1.mp4"), 1);
  ASSERT_TRUE(wait_for([&] {
    dispatcher_.dispatcher_tick();
    return cell(0, kColumnStatus) == "完成" && cell(1, kColumnStatus) == "完成";
  }));
  // With five columns from size to status, index 0 is row 0's size and index 5 is row 1's. The
  // sizes 30000 and 40000 differ, so they show which transfer wrote each row.
  const auto cells = [this] {
    std::vector<std::string> out;
    for (int row = 0; row < 2; ++row) {
      for (int column = kColumnSize; column <= kColumnStatus; ++column)
        out.push_back(cell(row, column));
    }
    return out;
  };
  const std::vector<std::string> before = cells();
  EXPECT_EQ(before[0], megabytes_cell(30000));
  EXPECT_EQ(before[5], megabytes_cell(40000));

  // The transfers of the earlier tasks report only now.
  service_.open_gate("old");
  service_.open_gate("queued");
  tick_until_idle();
  // Equality with the snapshot shows the late reports of "old" and "queued" changed no cell of the
  // new rows 0 and 1.
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(ctx_.download_list.row_count(), 2);
  EXPECT_EQ(engine_.running_downloads(), 0);
  // Their files still arrive; only their rows are gone.
  EXPECT_EQ(read_file(dir_ / "old.mp4"), service_.file("old"));
  EXPECT_EQ(read_file(dir_ / "queued.mp4"), service_.file("queued"));
}

TEST_F(GatedDispatcher, SameTaskAfterAClearServesTheNewRow) {
  // A task text equal to the one of the new row names that row: the add
  // procedure's duplicate check kept the second push out of the queue.
  service_.close_gate("a");
  const std::string video = dir_ / "a.mp4";
  queue_task(ctx_, kAid, "a", video);  // row 0, not taken yet
  ctx_.download_list.clear_rows();
  const int row = queue_task(ctx_, kAid, "a", video);
  EXPECT_EQ(ctx_.task_queue.item_count(), 1);
  // The item pushed before the clear is the one started. Its text equals the new row's, so its end
  // is shown in that row.
  ASSERT_EQ(dispatcher_.dispatcher_tick(), TickAction::kStarted);
  service_.open_gate("a");
  tick_until_idle();
  EXPECT_EQ(cell(row, kColumnStatus), "完成");
}

// Several adders, the dispatcher's own thread, a second ticking thread, list
// readers, re-queues and clears at once.
class DispatcherConcurrency : public GatedDispatcher {
 protected:
  // Three adders times five tasks gives 15 tasks, and so 15 rows when nothing is cleared.
  static constexpr int kAdders = 3;
  static constexpr int kTasksPerAdder = 5;

  // For example, adder 1 with task 2 gives "t1_2".
  static std::string cid_of(int adder, int task) {
    return "t" + std::to_string(adder) + "_" + std::to_string(task);
  }
  void SetUp() override {
    GatedDispatcher::SetUp();
    // Raises the fixture's limit of 2 to 3, which is the bound the peaks are checked against.
    set_setting(ctx_.settings, ctl::kMaxThreads, "3");
    for (int a = 0; a < kAdders; ++a) {
      for (int t = 0; t < kTasksPerAdder; ++t) {
        const std::string cid = cid_of(a, t);
        // Each cid gets a distinct size, 8000 + 1000 × index: t0_0 is 8000 and t2_4 (index 14) is
        // 22000. The size cell therefore tells which file a row received.
        sizes_[cid] = 8000 + 1000 * static_cast<std::size_t>(a * kTasksPerAdder + t);
        service_.set_file(cid, test::file_body(sizes_[cid], cid));
      }
    }
  }
  // The cid named by a row's task text.
  std::string row_cid(int row) const {
    // Returns an empty cid when the task cell cannot be read, such as a row appended whose cells
    // are not yet written.
    TaskFields fields;
    if (!read_task_fields(cell(row, kColumnTask), fields))
      return {};
    return fields.cid;
  }

  // Filled in SetUp before any thread starts and only read afterwards.
  std::map<std::string, std::size_t> sizes_;
};

TEST_F(DispatcherConcurrency, SeveralTransfersAndTicksAtOnce) {
  // A second dispatcher on the same engine and list ticks every 2 ms on its own thread, competing
  // with the hand ticker for the same queue.
  Dispatcher ticking(dispatcher_inputs(ctx_), engine_, {.period_ms = 2});
  ASSERT_TRUE(ticking.start());
  std::atomic<bool> adding{true};
  std::atomic<int> peak{0};
  std::mutex requeued_mutex;
  std::set<int> requeued;

  std::vector<std::thread> threads;
  for (int a = 0; a < kAdders; ++a) {
    threads.emplace_back([this, a] {
      for (int t = 0; t < kTasksPerAdder; ++t) {
        const std::string cid = cid_of(a, t);
        queue_task(ctx_, kAid, cid, dir_ / (cid + ".mp4"));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
  }
  std::thread hand_ticker([&] {
    // Keeps ticking while adders may still push, and afterwards until the engine is idle.
    while (adding || !engine_.idle()) {
      dispatcher_.dispatcher_tick();
      // Only this thread writes peak, so the separate load and store lose no maximum.
      peak = std::max(peak.load(), engine_.active_count());
      // Reads status cells while other threads write them, so a ThreadSanitizer run can see any
      // unguarded access to the list.
      for (int row = 0; row < ctx_.download_list.row_count(); ++row)
        (void)ctx_.download_list.get_cell(row, kColumnStatus);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Tries rows 0, 3, 6 and 9 at 7 ms gaps. requeue_task may refuse, for example when the row
  // already reads "重新下载", so only accepted rows are recorded.
  std::thread requeuer([&] {
    for (int i = 0; i < 4; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
      const int row = i * 3;
      if (requeue_task(task_board(ctx_), row)) {
        std::lock_guard lock(requeued_mutex);
        requeued.insert(row);
      }
    }
  });
  // Adders and the requeuer are joined before adding turns false, so the hand ticker cannot stop
  // while tasks are still being pushed.
  for (std::thread& thread : threads) thread.join();
  requeuer.join();
  adding = false;
  hand_ticker.join();
  ASSERT_TRUE(wait_for([this] { return engine_.idle(); }));
  // The ticking dispatcher is stopped only once the engine is idle. The final hand tick then
  // clears the count from the status title, which is checked below.
  ticking.stop();
  dispatcher_.dispatcher_tick();

  EXPECT_LE(peak.load(), 3);
  EXPECT_LE(service_.peak_held(), 3);
  EXPECT_EQ(engine_.running_downloads(), 0);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");
  // Every task appended one row and nothing is cleared in this case.
  ASSERT_EQ(ctx_.download_list.row_count(), kAdders * kTasksPerAdder);
  for (int row = 0; row < ctx_.download_list.row_count(); ++row) {
    const std::string cid = row_cid(row);
    const std::string status = cell(row, kColumnStatus);
    // Every file must be whole, whether or not its row was re-queued.
    EXPECT_EQ(read_file(dir_ / (cid + ".mp4")), service_.file(cid)) << cid;
    if (requeued.count(row) != 0) {
      // Taken again while running ("失败"), or after its end ("已存在").
      EXPECT_TRUE(status == "完成" || status == "失败" || status == "已存在") << status;
    } else {
      EXPECT_EQ(status, "完成") << row;
      EXPECT_EQ(cell(row, kColumnSize), megabytes_cell(static_cast<int64_t>(sizes_.at(cid))));
    }
  }
}

// Three clears at 10 ms gaps run while the adders append, so rows vanish at arbitrary points
// between a task's push and its end.
TEST_F(DispatcherConcurrency, ClearsWhileTransfersRun) {
  Dispatcher ticking(dispatcher_inputs(ctx_), engine_, {.period_ms = 1});
  ASSERT_TRUE(ticking.start());
  std::vector<std::thread> threads;
  for (int a = 0; a < kAdders; ++a) {
    threads.emplace_back([this, a] {
      for (int t = 0; t < kTasksPerAdder; ++t) {
        const std::string cid = cid_of(a, t);
        queue_task(ctx_, kAid, cid, dir_ / (cid + ".mp4"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  std::thread clearer([this] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ctx_.download_list.clear_rows();
    }
  });
  for (std::thread& thread : threads) thread.join();
  clearer.join();
  ASSERT_TRUE(wait_for([this] { return engine_.idle(); }));
  ticking.stop();

  // Reports for cleared rows write nothing, yet the running count must still return to zero.
  EXPECT_EQ(engine_.running_downloads(), 0);
  // Whatever survived the clears shows its own transfer only.
  for (int row = 0; row < ctx_.download_list.row_count(); ++row) {
    const std::string cid = row_cid(row);
    if (cid.empty())
      continue;  // cleared between its append and its cells
    EXPECT_EQ(cell(row, kColumnStatus), "完成") << cid;
    EXPECT_EQ(cell(row, kColumnSize), megabytes_cell(static_cast<int64_t>(sizes_.at(cid))));
  }
  // Every file is complete whether or not its row survived; the check compares sizes only.
  for (const auto& [cid, size] : sizes_) EXPECT_EQ(read_file(dir_ / (cid + ".mp4")).size(), size);
}

}  // namespace
}  // namespace pelmora
