/*
 * Keeps, for each row, the numbers of its transfer's progress reports and how the transfer ended;
 * watch() makes the engine send both here. The engine's threads call on_report and on_end, and
 * numbers() hands out a copy of the whole map. All three take mutex_, so a reader never sees a row
 * half written.
 */
#include "app/transfer_watch.h"

namespace pelmora {

void TransferWatch::watch(DownloadEngineOptions& options) {
  options.watch_report = [this](const ProgressReport& report) { on_report(report); };
  options.watch_end = [this](int row, const TransferResult& result) { on_end(row, result); };
}

void TransferWatch::on_report(const ProgressReport& report) {
  // A negative user value names no row, and a read_failed report is ignored, so neither one
  // creates or changes an entry.
  if (report.user_value < 0 || report.kind == ReportKind::read_failed)
    return;
  std::lock_guard lock(mutex_);
  // operator[] creates the row's entry on its first report, with every field at its default.
  TransferNumbers& numbers = rows_[report.user_value];
  if (report.kind == ReportKind::started) {
    // A second transfer of the row (the file was busy, then free) starts afresh.
    numbers = TransferNumbers{};
    numbers.started = true;
    numbers.start_total = report.total;
    numbers.start_downloaded = report.downloaded;
  }
  numbers.started = true;
  numbers.total = report.total;
  numbers.downloaded = report.downloaded;
  // The report's speed is multiplied by 1024 to give bytes per second; for example, 500 becomes
  // 512000.
  numbers.speed = static_cast<double>(report.speed) * 1024.0;
  numbers.elapsed_ms = report.elapsed;
}

void TransferWatch::on_end(int row, const TransferResult& result) {
  if (row < 0)
    return;
  std::lock_guard lock(mutex_);
  // An end that comes without any report still creates the row, and started stays false.
  TransferNumbers& numbers = rows_[row];
  numbers.ended = true;
  numbers.succeeded = result.ok();
  if (!numbers.succeeded)
    numbers.error = describe(result);
  // A zero total in the result keeps the total the last report gave.
  if (result.total > 0)
    numbers.total = result.total;
  numbers.downloaded = result.downloaded;
}

std::map<int, TransferNumbers> TransferWatch::numbers() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

}  // namespace pelmora
