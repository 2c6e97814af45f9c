/*
 * Feeds DownloadProgress hand-built reports for one list row and checks the five cells it writes,
 * from size to status, along with its count of running downloads. Each report carries a list
 * generation. A report from before a clear writes no cell but still changes the count. The fixture
 * appends its row before any case runs.
 */
#include "download/download_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/download_list.h"

namespace pelmora {
namespace {

class DownloadProgressTest : public ::testing::Test {
 protected:
  // Aims every report at the fixture's row. succeeded defaults to false, so only cases that pass
  // true can read "完成".
  ProgressReport report(ReportKind kind, int64_t total, int64_t downloaded,
                        bool succeeded = false) {
    ProgressReport r;
    r.user_value = row_;
    r.kind = kind;
    r.total = total;
    r.downloaded = downloaded;
    r.succeeded = succeeded;
    return r;
  }
  std::vector<std::string> cells() const {
    std::vector<std::string> out;
    for (int column = kColumnSize; column <= kColumnStatus; ++column)
      out.push_back(list_.get_cell(row_, column));
    return out;
  }

  // Declaration order matters: progress_ takes lock_ and list_, and row_ is appended only after
  // list_ is built.
  ListLock lock_;
  DownloadList list_;
  DownloadProgress progress_{lock_, list_};
  int row_ = list_.append_row();
};

TEST_F(DownloadProgressTest, WritesTheCellsOfEachReport) {
  const std::uint64_t generation = list_.generation();
  progress_.on_download_progress(report(ReportKind::started, 1048576, 0), generation);
  EXPECT_EQ(cells(), (std::vector<std::string>{"1.00MB", "0.00MB", "0秒", "0.0 MB/S", "开始下载"}));
  EXPECT_EQ(progress_.running_downloads(), 1);

  // 524288 of 1048576 bytes shows 0.50MB. An elapsed value of 1999 shows as 1秒, cut to whole
  // seconds, and a speed of 1536 shows 1.5 MB/S, that is, divided by 1024.
  ProgressReport middle = report(ReportKind::progress, 1048576, 524288);
  middle.elapsed = 1999;
  middle.speed = 1536.0f;
  progress_.on_download_progress(middle, generation);
  EXPECT_EQ(cells(), (std::vector<std::string>{"1.00MB", "0.50MB", "1秒", "1.5 MB/S", "正在下载"}));

  // 600000 / 1048576 is about 0.572, shown as 0.57MB. A failed read zeroes the speed and blanks
  // the status, but the download still counts as running until finished.
  ProgressReport broken = report(ReportKind::read_failed, 1048576, 600000);
  broken.elapsed = 2500;
  progress_.on_download_progress(broken, generation);
  EXPECT_EQ(cells(), (std::vector<std::string>{"1.00MB", "0.57MB", "2秒", "0.0 MB/S", ""}));
  EXPECT_EQ(progress_.running_downloads(), 1);

  progress_.on_download_progress(report(ReportKind::finished, 1048576, 600000), generation);
  EXPECT_EQ(list_.get_cell(row_, kColumnStatus), "失败");
  EXPECT_EQ(progress_.running_downloads(), 0);
}

TEST_F(DownloadProgressTest, FinishedReadsTheVerdictNotTheCounts) {
  const std::uint64_t generation = list_.generation();
  struct Case {
    int64_t total;
    int64_t downloaded;
    bool succeeded;
    std::string status;
  };
  const std::vector<Case> cases = {
      {1000, 1000, true, "完成"},
      {1000, 999, false, "失败"},
      {1000, 1000, false, "失败"},  // e.g. the bytes never reached the disk
      {0, 5000, true, "完成"},      // no length announced, body ended cleanly
  };
  for (const Case& c : cases) {
    progress_.on_download_progress(report(ReportKind::started, c.total, 0), generation);
    progress_.on_download_progress(report(ReportKind::finished, c.total, c.downloaded, c.succeeded),
                                   generation);
    EXPECT_EQ(list_.get_cell(row_, kColumnStatus), c.status) << c.downloaded;
    EXPECT_EQ(progress_.running_downloads(), 0);
  }
}

TEST_F(DownloadProgressTest, ReportsOfAnEarlierListWriteNoRowButStillCount) {
  const std::uint64_t before = list_.generation();
  progress_.on_download_progress(report(ReportKind::started, 4096, 0), before);
  list_.clear_rows();
  const int fresh = list_.append_row();
  // The fresh row takes the same index as the old one, so only the generation can keep the late
  // report off it.
  ASSERT_EQ(fresh, row_);
  list_.set_cell(fresh, kColumnStatus, "新的任务");

  progress_.on_download_progress(report(ReportKind::finished, 4096, 4096, true), before);
  EXPECT_EQ(list_.get_cell(fresh, kColumnStatus), "新的任务");
  EXPECT_EQ(list_.get_cell(fresh, kColumnSize), "");
  EXPECT_EQ(progress_.running_downloads(), 0);

  // A task without a row counts too.
  ProgressReport rowless = report(ReportKind::started, 1, 0);
  rowless.user_value = -1;
  // callback_for binds a generation into a callable. A user_value of -1 names no row, yet the
  // started report still raises the count.
  progress_.callback_for(list_.generation())(rowless);
  EXPECT_EQ(progress_.running_downloads(), 1);
}

}  // namespace
}  // namespace pelmora
