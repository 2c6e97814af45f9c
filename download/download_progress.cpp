/*
 * Sends each transfer's report, under the list lock, into its row's progress cells through
 * set_cell_if with the generation that callback_for bound. The same lock covers the running count,
 * so the count and the cells change together.
 */
#include "download/download_progress.h"

#include <mutex>

#include "download/progress_cells.h"

namespace pelmora {

DownloadProgress::DownloadProgress(ListLock& list_lock, DownloadList& list)
    : list_lock_(list_lock), list_(list) {}

void DownloadProgress::on_download_progress(const ProgressReport& report,
                                            std::uint64_t generation) {
  const int row = report.user_value;
  std::lock_guard lock(list_lock_);
  // The count changes before the row check, so a report with a negative row still counts as
  // started or finished.
  if (report.kind == ReportKind::started)
    ++running_downloads_;
  else if (report.kind == ReportKind::finished)
    --running_downloads_;
  // Nothing more happens for a report without a row, and the count above has already been updated.
  if (row < 0)
    return;
  list_.set_cell_if(generation, row, kColumnSize, megabytes_cell(report.total));
  list_.set_cell_if(generation, row, kColumnDownloaded, megabytes_cell(report.downloaded));
  list_.set_cell_if(generation, row, kColumnTime, seconds_cell(report.elapsed));
  list_.set_cell_if(generation, row, kColumnSpeed, speed_cell(report.speed));
  list_.set_cell_if(generation, row, kColumnStatus, status_cell(report));
}

ProgressCallback DownloadProgress::callback_for(std::uint64_t generation) {
  return [this, generation](const ProgressReport& report) {
    on_download_progress(report, generation);
  };
}

}  // namespace pelmora
