// The download state both front ends create once, beside the task board: the
// record of started tasks and the progress reporting with its count of
// running transfers. A transfer has one thread of its own (its task's);
// the reports of all go through one pump thread and their writes through one
// disk thread. start_download is start_task with
// on_download_progress as the callback.
//
// Any thread may call. start_download is called with the list lock held (the
// dispatcher does) or without it; the reports take the list lock themselves.
// The destructor stops the transfers still running and waits for their task
// threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/active_tasks.h"
#include "download/disk_writer.h"
#include "download/download_progress.h"
#include "download/report_pump.h"
#include "download/task_board.h"
#include "download/transfer.h"
#include "download/transfer_result.h"

namespace pelmora {

struct DownloadEngineOptions {
  // Limits and report periods of every transfer (address and path unused).
  TransferOptions transfer;
  // Makes every transfer; the program's own (make_default_transfer) when empty.
  TransferFactory transfers;
  // Watchers beside the rows' cells, for a front end that shows numbers (the
  // command line): every report after its cells were written, and every
  // transfer's end after its last report, with the row it reported to. On
  // the transfers' threads with no lock held; may be empty.
  ProgressCallback watch_report;
  std::function<void(int row, const TransferResult&)> watch_end;
};

struct DownloadRequest {
  std::string address;
  std::string video_path;
  std::string referer;     // sent with the transfer when not empty
  std::string user_agent;  // the browser identity; the downloader's own when empty
  // The claimed .part of video_path (see PartFile); claimed by the transfer when null.
  std::shared_ptr<PartFile> part;
  int row = -1;                  // -1: a task without a row; it reports nowhere
  std::uint64_t generation = 0;  // the list generation the row belongs to
  // On the task thread after the last report; may be empty.
  std::function<void(const TransferResult&)> on_ended;
  // Set for a part served as separate video and audio tracks: those are
  // fetched and joined into video_path's stem instead of `address`.
  std::shared_ptr<const EpisodeTracks> tracks;
};

class DownloadEngine {
 public:
  explicit DownloadEngine(TaskBoard board, DownloadEngineOptions options = {});
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // ActiveTasks::kStarted, kRowActive (the row's transfer still runs) or kNoThread.
  int start_download(DownloadRequest request);
  int running_downloads() const { return progress_.running_downloads(); }
  // Task threads alive: transfers from start to their end, setup included.
  int active_count() const { return active_tasks_.count(); }
  // The row (of that list generation) has a transfer from start to end.
  bool row_active(int row, std::uint64_t generation) const {
    return active_tasks_.row_active(row, generation);
  }
  // No task thread alive, no task between the queue and its start, and no
  // task waiting in the queue. Takes the list lock: call it holding no lock.
  bool idle() const;

  // Slots of tasks taken from the queue whose transfer has not started yet
  // (a dispatcher looks up their address meanwhile): they count against the
  // thread limit like running transfers. Changed under the list lock.
  int reserved_slots() const { return reserved_slots_.load(); }
  void reserve_slot() { ++reserved_slots_; }
  void release_slot() { --reserved_slots_; }

  // Stops every running transfer and refuses later starts (program exit).
  void stop_all() { active_tasks_.stop_all(); }

  ActiveTasks& active_tasks() { return active_tasks_; }
  DownloadProgress& progress() { return progress_; }

 private:
  TaskBoard board_;
  DownloadEngineOptions options_;
  DownloadProgress progress_;  // outlives the task threads, which report into it
  ReportPump reports_;         // every transfer's reports, one thread; outlives them too
  DiskWriter disk_;            // every transfer's writes, one thread; outlives them too
  ActiveTasks active_tasks_;
  std::atomic<int> reserved_slots_{0};
};

}  // namespace pelmora
