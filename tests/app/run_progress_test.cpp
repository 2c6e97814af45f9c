// The run's rows joined with their transfers' numbers, and what changed.
#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "download/progress_cells.h"
#include "tests/support/temp_dir.h"
#include "web/json_doc.h"

namespace pelmora {
namespace {

class RunProgressTest : public ::testing::Test {
 protected:
  // A row as the add procedures leave it: task text, number, title and part.
  void add_row(const std::string& title, const std::string& file) {
    const int row = list_.append_row();
    JsonDoc task;
    task.set_text("视频路径", dir_ / file);
    task.set_number("任务ID", row);
    list_.set_cell(row, kColumnTask, task.to_text());
    list_.set_cell(row, kColumnNumber, std::to_string(row + 1));
    list_.set_cell(row, kColumnTitle, title);
    list_.set_cell(row, kColumnPart, "P1");
  }
  // What a transfer's report does to the row (DownloadProgress) and to the watch.
  void report(int row, ReportKind kind, int64_t total, int64_t downloaded, bool succeeded = false) {
    ProgressReport report;
    report.user_value = row;
    report.kind = kind;
    report.total = total;
    report.downloaded = downloaded;
    report.speed = 2.0f;
    report.elapsed = 700;
    report.succeeded = succeeded;
    list_.set_cell(row, kColumnStatus, status_cell(report));
    progress_.watch().on_report(report);
  }
  std::vector<std::pair<PartChangeKind, int>> changes() {
    std::vector<std::pair<PartChangeKind, int>> seen;
    for (const PartChange& change : progress_.poll().changes)
      seen.emplace_back(change.kind, progress_.picture().parts[change.index].number);
    return seen;
  }

  test::TempDir dir_;
  DownloadList list_;
  RunProgress progress_{list_, 1};  // row 0 belongs to an earlier run
};

using Kind = PartChangeKind;
using Changes = std::vector<std::pair<PartChangeKind, int>>;

TEST_F(RunProgressTest, ChangesOfTheRowsInTheOrderTheyHappened) {
  add_row("earlier", "earlier.mp4");
  for (const char* file : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) add_row("标题", file);
  EXPECT_EQ(changes(), (Changes{{Kind::kListed, 1},
                                {Kind::kListed, 2},
                                {Kind::kListed, 3},
                                {Kind::kListed, 4},
                                {Kind::kListed, 5}}));
  EXPECT_EQ(changes(), Changes{});

  report(1, ReportKind::started, 100, 40);  // a resume: 40 bytes were in hand
  report(1, ReportKind::progress, 100, 60);
  EXPECT_EQ(changes(), (Changes{{Kind::kStarted, 1}}));
  report(1, ReportKind::progress, 100, 60);
  EXPECT_EQ(changes(), Changes{});  // nothing new
  report(1, ReportKind::progress, 100, 80);
  EXPECT_EQ(changes(), (Changes{{Kind::kProgressed, 1}}));
  const PartView& first = progress_.picture().parts[0];
  EXPECT_EQ(first.stage, PartStage::kRunning);
  EXPECT_EQ(first.transfer.start_downloaded, 40);
  EXPECT_EQ(first.transfer.downloaded, 80);
  EXPECT_EQ(first.transfer.speed, 2048.0);
  EXPECT_EQ(first.path, dir_ / "a.mp4");

  // The finished report alone does not end the part: its end brings why.
  report(1, ReportKind::finished, 100, 90, false);
  EXPECT_EQ(changes(), (Changes{{Kind::kProgressed, 1}}));
  TransferResult cut;
  cut.error = TransferError::kTransport;
  cut.transport = TransportFailure::kCutMidBody;
  cut.total = 100;
  cut.downloaded = 90;
  progress_.watch().on_end(1, cut);

  // The dispatcher decides rows 2 and 4 without a transfer; row 3 starts and
  // ends between two looks; row 5 waits.
  test::write_file(dir_ / "b.mp4", std::string(1234, 'x'));
  list_.set_cell(2, kColumnStatus, kStatusExists);
  report(3, ReportKind::started, 500, 0);
  report(3, ReportKind::finished, 500, 500, true);
  progress_.watch().on_end(3, TransferResult{.error = TransferError::kNone});
  list_.set_cell(4, kColumnStatus, kStatusFailed);
  EXPECT_EQ(changes(), (Changes{{Kind::kEnded, 1},
                                {Kind::kEnded, 2},
                                {Kind::kStarted, 3},
                                {Kind::kEnded, 3},
                                {Kind::kEnded, 4}}));
  const std::vector<PartView>& parts = progress_.picture().parts;
  EXPECT_EQ(parts[0].status, kStatusFailed);
  EXPECT_EQ(parts[0].error, "transport: HTTP 0, 90/100 bytes, cut_mid_body");
  EXPECT_EQ(parts[1].size, 1234);  // the whole file on disk
  EXPECT_EQ(parts[1].error, "");
  EXPECT_EQ(parts[2].status, kStatusDone);
  EXPECT_EQ(parts[2].size, 500);
  EXPECT_EQ(parts[3].error, "the download could not start");
  EXPECT_EQ(parts[4].stage, PartStage::kWaiting);
  EXPECT_TRUE(part_ended_well(parts[1]) && part_ended_well(parts[2]));
  EXPECT_FALSE(part_ended_well(parts[0]) || part_ended_well(parts[3]));

  // An ended part stays ended.
  report(1, ReportKind::progress, 100, 95);
  EXPECT_EQ(changes(), Changes{});
}

}  // namespace
}  // namespace pelmora
