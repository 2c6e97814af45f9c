/*
 * Tests how ActiveTasks admits, tracks and ends transfer threads: a row is busy while its task
 * runs within one generation, tasks with row -1 never block each other, and stop_all or the
 * destructor end held transfers as kStopped without touching the file already on disk. Recorder
 * collects what the task threads deliver through the TaskStart callbacks, under its own mutex.
 * FakePlayService gates hold a file request open, so tasks stay active while the test inspects
 * them and the tests can decide when they end. The last test calls run_transfer directly on the
 * test thread.
 */
#include "download/active_tasks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/download_fixture.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::FakePlayService;
using test::TempDir;

// Reports and the end result of the tasks, as the task threads deliver them.
struct Recorder {
  // Guards both vectors: task threads append to them while the test thread reads them.
  std::mutex mutex;
  std::vector<ProgressReport> reports;
  std::vector<TransferResult> results;

  // Both callbacks capture this, so the recorder must outlive every task started from it.
  TaskStart task(std::string address, std::string path, int row, std::uint64_t generation = 0) {
    TaskStart start;
    start.address = std::move(address);
    start.video_path = std::move(path);
    start.row = row;
    start.generation = generation;
    start.callback = [this](const ProgressReport& report) {
      std::lock_guard lock(mutex);
      reports.push_back(report);
    };
    start.on_ended = [this](const TransferResult& result) {
      std::lock_guard lock(mutex);
      results.push_back(result);
    };
    return start;
  }
  // Copies the kinds under the lock, so the test compares a snapshot rather than a vector a task
  // thread may still be growing.
  std::vector<ReportKind> kinds() {
    std::lock_guard lock(mutex);
    std::vector<ReportKind> out;
    for (const ProgressReport& report : reports) out.push_back(report.kind);
    return out;
  }
};

TEST(ActiveTasks, OneTaskThreadPerRowOfAGeneration) {
  FakePlayService service;
  TempDir dir;
  Recorder recorder;
  // With gate "a" closed, every request for a.mp4 is held, so all tasks started below stay active
  // until open_gate.
  service.close_gate("a");
  const std::string address = service.origin() + "/file/a.mp4";
  {
    ActiveTasks tasks;
    ASSERT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 3)), ActiveTasks::kStarted);
    // The first task is still held at the gate, so row 3 of generation 0 is busy and this start is
    // refused without creating a task.
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 3)), ActiveTasks::kRowActive);
    // The same index in a list cleared since is another row.
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "b.mp4", 3, 1)), ActiveTasks::kStarted);
    // Tasks without a row never block each other.
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "c.mp4", -1)), ActiveTasks::kStarted);
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "d.mp4", -1)), ActiveTasks::kStarted);
    // Four tasks: a, b, c and d; the kRowActive attempt added none.
    EXPECT_EQ(tasks.count(), 4);
    const std::vector<ActiveTask> active = tasks.active_tasks();
    ASSERT_EQ(active.size(), 4u);
    EXPECT_EQ(active[0].row, 3);
    EXPECT_EQ(active[0].video_path, dir / "a.mp4");

    service.open_gate("a");
    // Once the gate opens all four finish; only then is row 3 of generation 0 free again, which
    // the next start shows.
    ASSERT_TRUE(tasks.wait_until_empty(30000));
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 3)), ActiveTasks::kStarted);
    // Leaving the scope would stop the transfer if it still ran.
    ASSERT_TRUE(tasks.wait_until_empty(30000));
  }
  // Five results: four from the first round and one from the restart. The refused kRowActive
  // attempt never ran, so it never called on_ended.
  EXPECT_EQ(recorder.results.size(), 5u);
  for (const TransferResult& result : recorder.results)
    EXPECT_TRUE(result.ok()) << describe(result);
  // Each of the five transfers made exactly one request for the file.
  EXPECT_EQ(service.file_requests("a"), 5);
}

TEST(ActiveTasks, StopAllEndsRunningTransfersAndRefusesNewOnes) {
  FakePlayService service;
  TempDir dir;
  Recorder recorder;
  service.close_gate("a");
  const std::string address = service.origin() + "/file/a.mp4";
  // The file exists beforehand; the stopped transfer must leave this content as it was.
  test::write_file(dir / "a.mp4", "earlier");
  {
    ActiveTasks tasks;
    ASSERT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 0)), ActiveTasks::kStarted);
    // Waits until the service holds the request, so stop_all meets a transfer in the middle of its
    // request.
    ASSERT_TRUE(service.wait_held(1));
    tasks.stop_all();
    EXPECT_TRUE(tasks.wait_until_empty(30000));
    // After stop_all even a new row gets kNoThread: the object refuses all further starts.
    EXPECT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 1)), ActiveTasks::kNoThread);
  }
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0].error, TransferError::kStopped);
  EXPECT_EQ(test::read_file(dir / "a.mp4"), "earlier");
  {
    // The destructor does the same for a transfer still held.
    ActiveTasks tasks;
    ASSERT_EQ(tasks.start_task(recorder.task(address, dir / "a.mp4", 0)), ActiveTasks::kStarted);
    // The count runs across both scopes, so 2 means the second transfer is now held.
    ASSERT_TRUE(service.wait_held(2));
  }
  // The destructor's stop delivers on_ended before the scope is left, so the second result is
  // already here.
  EXPECT_EQ(recorder.results.size(), 2u);
}

TEST(ActiveTasks, RefusedStartReportsNothingAndFreesTheRow) {
  TempDir dir;
  Recorder recorder;
  ActiveTasks tasks;
  // An empty address is still kStarted; the refusal shows only in the result the task ends with.
  ASSERT_EQ(tasks.start_task(recorder.task("", dir / "v.mp4", 0)), ActiveTasks::kStarted);
  ASSERT_TRUE(tasks.wait_until_empty(30000));
  EXPECT_TRUE(recorder.kinds().empty());
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0].error, TransferError::kRefused);
}

TEST(ActiveTasks, FailureBeforeAnyReportStillEndsFailed) {
  TempDir dir;
  test::RawHttpServer server;
  const std::string unreachable = server.url("/v.mp4");
  // Stopping the server leaves an address where nothing listens, so the transfer fails at the
  // transport level.
  server.stop();
  Recorder recorder;
  const TransferResult result =
      run_transfer(recorder.task(unreachable, dir / "v.mp4", 2), std::make_shared<DoneEvent>());
  EXPECT_EQ(result.error, TransferError::kTransport);
  // Even a transfer that fails before any byte reports started and then finished, the finished
  // report unsucceeded and carrying the row as user_value.
  EXPECT_EQ(recorder.kinds(), (std::vector<ReportKind>{ReportKind::started, ReportKind::finished}));
  EXPECT_FALSE(recorder.reports.back().succeeded);
  EXPECT_EQ(recorder.reports.back().user_value, 2);
}

}  // namespace
}  // namespace pelmora
