/*
 * Pins the text of each progress cell: megabytes with two decimals, whole seconds, speed with one
 * decimal and a unit, format_fixed's rounding, and the status word picked from the report kind and
 * the verdict.
 */
#include "download/progress_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(ProgressCells, FormatsNumbersAsTheListShowsThem) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Worked rows: 5000000 / 1048576 is 4.768, shown as 4.77; seconds_cell drops the remainder, so
  // 1999 gives 1 and 999 gives 0; speed divides by 1024, so 1536 gives 1.5. The format_fixed rows
  // need halves rounded away from zero, for negatives too.
  const std::vector<Case> cases = {
      {megabytes_cell(1048576), "1.00MB"},
      {megabytes_cell(524288), "0.50MB"},
      {megabytes_cell(0), "0.00MB"},
      {megabytes_cell(2684354560LL), "2560.00MB"},  // 2.5 GiB, no separators
      {megabytes_cell(5000000), "4.77MB"},
      {seconds_cell(1999), "1秒"},
      {seconds_cell(999), "0秒"},
      {seconds_cell(125000), "125秒"},
      {speed_cell(1536.0f), "1.5 MB/S"},
      {speed_cell(0.0f), "0.0 MB/S"},
      {speed_cell(51.2f), "0.1 MB/S"},   // 0.05 rounds up
      {format_fixed(0.145, 2), "0.15"},  // stored just below the half
      {format_fixed(2.5, 0), "3"},
      {format_fixed(0.004, 2), "0.00"},
      {format_fixed(-1.25, 1), "-1.3"},
      {format_fixed(1234567.891, 2), "1234567.89"},
      {format_fixed(9.999, 2), "10.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ProgressCells, StatusFollowsTheReportKindAndTheVerdict) {
  ProgressReport report;
  report.total = 1000;
  report.downloaded = 1000;
  report.kind = ReportKind::started;
  EXPECT_EQ(status_cell(report), "开始下载");
  report.kind = ReportKind::progress;
  EXPECT_EQ(status_cell(report), "正在下载");
  report.kind = ReportKind::read_failed;
  // A read failure maps to an empty status, not to 失败; only the finished report carries the
  // verdict.
  EXPECT_EQ(status_cell(report), "");
  report.kind = ReportKind::finished;
  report.succeeded = true;
  EXPECT_EQ(status_cell(report), "完成");
  // Equal counts are no proof: a refused or unwritten transfer reports false.
  report.succeeded = false;
  EXPECT_EQ(status_cell(report), "失败");
}

}  // namespace
}  // namespace pelmora
