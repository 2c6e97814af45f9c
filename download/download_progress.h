// Turns the reports of every transfer into the progress cells (columns 5 to
// 9) of its row and keeps running_downloads, the number of transfers between
// their started and finished reports.
//
// on_download_progress runs on the transfers' report threads and takes the
// list lock itself, so the caller holds no lock. A report writes into its row
// only while the list is still of the generation the task was taken in: after
// a clear, reports of earlier tasks change no row, but still count.
#pragma once

#include <atomic>
#include <cstdint>

#include "download/list_lock.h"
#include "download/progress_callback.h"
#include "ui/download_list.h"

namespace pelmora {

class DownloadProgress {
 public:
  DownloadProgress(ListLock& list_lock, DownloadList& list);
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // The row is report.user_value; a negative row writes nothing.
  void on_download_progress(const ProgressReport& report, std::uint64_t generation);
  // on_download_progress bound to a generation; the object must outlive the transfer.
  ProgressCallback callback_for(std::uint64_t generation);
  // Any thread, no lock; changed only under the list lock.
  int running_downloads() const { return running_downloads_.load(); }

 private:
  ListLock& list_lock_;
  DownloadList& list_;
  std::atomic<int> running_downloads_{0};
};

}  // namespace pelmora
