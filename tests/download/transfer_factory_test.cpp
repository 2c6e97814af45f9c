// The engine takes its transfers from the factory it is given: a fake one,
// with no network and no file, drives a download-list row as the ranged HTTP
// transfer does, and so will any other implementation of Transfer.
#include "download/transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "download/download_engine.h"
#include "download/progress_cells.h"
#include "download/range_downloader.h"
#include "tests/support/download_fixture.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

// 3 << 20 is 3,145,728 bytes, which the size and downloaded cells show as "3.00MB"; the reports
// step through a third of it, 1,048,576, and then all of it.
constexpr int64_t kFakeFileBytes = 3 << 20;

// Reports a file arriving in three steps and ends with `outcome`; a failed
// outcome ends it before any report, as a refused connection does.
class FakeTransfer : public Transfer {
 public:
  explicit FakeTransfer(TransferResult outcome) : outcome_(std::move(outcome)) {}
  // Stopping here joins a worker that may still be running; destroying a joinable std::thread
  // calls std::terminate, and the worker uses this object's members.
  ~FakeTransfer() override { stop(); }

  bool start(TransferOptions options) override {
    // Only one worker per object: a second start is refused while the thread is still joinable.
    if (worker_.joinable())
      return false;
    // The worker watches stop_requested_ so that stop() can cut the reports short; run stores its
    // result in result_, so the value it returns is not needed here.
    worker_ = std::thread([this, options = std::move(options)]() mutable {
      run(std::move(options), &stop_requested_);
    });
    return true;
  }

  // Reports started at 0, progress at a third and at the whole, then finished with the bytes in
  // hand. A stop seen before a step ends the loop with kStopped, so a stop before the second step
  // finishes at 1,048,576 with succeeded false. A failed outcome sends no report.
  TransferResult run(TransferOptions options, const std::atomic<bool>* stop_flag) override {
    TransferResult result = outcome_;
    if (result.ok()) {
      report(options, ReportKind::started, 0);
      for (const int64_t bytes : {kFakeFileBytes / 3, kFakeFileBytes}) {
        if (stop_flag != nullptr && stop_flag->load()) {
          result.error = TransferError::kStopped;
          break;
        }
        report(options, ReportKind::progress, bytes);
      }
      result.total = kFakeFileBytes;
      result.downloaded = in_hand_.load();
      report(options, ReportKind::finished, in_hand_.load(), result.ok());
    }
    {
      std::lock_guard lock(mutex_);
      result_ = result;
    }
    // Signalled only after result_ is stored, so whoever wakes on it reads the final result.
    if (options.done_event)
      options.done_event->signal();
    return result;
  }

  // Sets the flag before joining, so a running worker ends at its next step; with no worker,
  // wait() just returns the stored result.
  void stop() override {
    stop_requested_ = true;
    wait();
  }

  TransferResult wait() override {
    if (worker_.joinable())
      worker_.join();
    return result();
  }

  TransferProgress progress() const override {
    return {.in_hand = in_hand_.load(), .total = kFakeFileBytes, .speed = 1024.0f};
  }

  TransferResult result() const override {
    std::lock_guard lock(mutex_);
    return result_;
  }

 private:
  // in_hand_ is updated even without a callback, so progress() and the final downloaded count
  // follow the steps either way.
  void report(const TransferOptions& options, ReportKind kind, int64_t bytes,
              bool succeeded = false) {
    in_hand_ = bytes;
    if (!options.callback)
      return;
    ProgressReport report;
    report.user_value = options.user_value;
    report.kind = kind;
    report.total = progress().total;
    report.downloaded = bytes;
    report.remaining = report.total - bytes;
    report.fraction = static_cast<float>(bytes) / static_cast<float>(report.total);
    report.speed = progress().speed;
    report.path = options.path;
    report.succeeded = succeeded;
    options.callback(report);
  }

  const TransferResult outcome_;
  std::thread worker_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<int64_t> in_hand_{0};
  mutable std::mutex mutex_;
  TransferResult result_;
};

// One row of a fresh list, downloaded by an engine whose transfers end with
// `outcome`; what the engine's watchers saw.
struct RowRun {
  test::DownloadObjects objects;
  DownloadList::AppendedRow row;
  int made = 0;
  std::vector<TransferResult> ended;
  std::vector<std::string> described;

  explicit RowRun(const TransferResult& outcome) {
    row = objects.download_list.append_row_with_generation();
    std::mutex mutex;
    DownloadEngineOptions options;
    // Both lambdas capture this constructor's local mutex by reference; engine is declared after
    // it, so the engine is destroyed first, at the end of the constructor.
    options.transfers = [this, &mutex, outcome]() -> std::unique_ptr<Transfer> {
      std::lock_guard lock(mutex);
      ++made;
      return std::make_unique<FakeTransfer>(outcome);
    };
    options.watch_end = [this, &mutex](int, const TransferResult& result) {
      std::lock_guard lock(mutex);
      ended.push_back(result);
      described.push_back(describe(result));
    };
    test::TempDir dir;
    DownloadEngine engine(test::task_board(objects), options);
    DownloadRequest request;
    request.address = "fake://the/file";
    request.video_path = dir / "v.mp4";
    request.row = row.index;
    request.generation = row.generation;
    EXPECT_EQ(engine.start_download(std::move(request)), ActiveTasks::kStarted);
    // The bounded wait lets a stuck transfer fail the test instead of hanging it; afterwards no
    // download may still be running.
    EXPECT_TRUE(engine.active_tasks().wait_until_empty(30000));
    EXPECT_EQ(engine.running_downloads(), 0);
  }

  std::string cell(int column) const { return objects.download_list.get_cell(row.index, column); }
};

TEST(TransferFactory, AnInjectedTransferDrivesItsRowToTheEnd) {
  const RowRun run(TransferResult{.error = TransferError::kNone});
  EXPECT_EQ(run.made, 1);
  EXPECT_EQ(run.cell(kColumnStatus), kStatusDone);
  EXPECT_EQ(run.cell(kColumnSize), "3.00MB");
  EXPECT_EQ(run.cell(kColumnDownloaded), "3.00MB");
  EXPECT_EQ(run.cell(kColumnSpeed), speed_cell(1024.0f));
  ASSERT_EQ(run.ended.size(), 1u);
  EXPECT_TRUE(run.ended[0].ok()) << run.described[0];
  // The last progress step is the whole file, so the downloaded count equals kFakeFileBytes.
  EXPECT_EQ(run.ended[0].downloaded, kFakeFileBytes);
}

// A transfer that failed before its first report still ends its row "失败",
// and the reason reads as the program's own, with the transport's detail.
TEST(TransferFactory, AFailureBeforeAnyReportEndsTheRowFailed) {
  TransferResult refused;
  refused.error = TransferError::kTransport;
  refused.transport = TransportFailure::kConnectionRefused;
  refused.message = "Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server";
  // With this outcome FakeTransfer sends no report, so the row's end rests only on the result the
  // engine receives. The status, byte count and total are left at zero, which the description
  // shows as HTTP 0 and 0/0 bytes.
  const RowRun run(refused);
  EXPECT_EQ(run.made, 1);
  EXPECT_EQ(run.cell(kColumnStatus), kStatusFailed);
  ASSERT_EQ(run.described.size(), 1u);
  EXPECT_EQ(run.described[0],
            "transport: HTTP 0, 0/0 bytes, connection_refused, Failed to connect to 127.0.0.1 "
            "port 1 after 0 ms: Couldn't connect to server");
}

TEST(TransferFactory, WithoutAFactoryTheTransferIsTheRangedOne) {
  // An empty factory falls back to the ranged downloader, the same type make_default_transfer
  // gives; a given factory is used as it is.
  EXPECT_NE(dynamic_cast<RangeDownloader*>(make_transfer({}).get()), nullptr);
  EXPECT_NE(dynamic_cast<RangeDownloader*>(make_default_transfer().get()), nullptr);
  const TransferFactory fake = [] {
    return std::make_unique<FakeTransfer>(TransferResult{.error = TransferError::kNone});
  };
  EXPECT_NE(dynamic_cast<FakeTransfer*>(make_transfer(fake).get()), nullptr);
}

}  // namespace
}  // namespace pelmora
