/*
 * Turns a request into a TaskStart for the active tasks, wrapping its progress callback and end
 * handler with the optional watchers and giving every transfer the engine's one report pump and
 * disk writer; idle checks all four counts together under the list lock.
 */
#include "download/download_engine.h"

#include <mutex>
#include <utility>

namespace pelmora {

DownloadEngine::DownloadEngine(TaskBoard board, DownloadEngineOptions options)
    : board_(board), options_(std::move(options)), progress_(board.lock, board.list) {}

int DownloadEngine::start_download(DownloadRequest request) {
  TaskStart task;
  task.address = std::move(request.address);
  task.video_path = std::move(request.video_path);
  task.callback = progress_.callback_for(request.generation);
  if (options_.watch_report) {
    // Cells first, then the watcher, the order DownloadEngineOptions states.
    task.callback = [cells = std::move(task.callback),
                     watch = options_.watch_report](const ProgressReport& report) {
      cells(report);
      watch(report);
    };
  }
  task.row = request.row;
  task.generation = request.generation;
  task.on_ended = std::move(request.on_ended);
  if (options_.watch_end) {
    task.on_ended = [on_ended = std::move(task.on_ended), watch = options_.watch_end,
                     row = request.row](const TransferResult& result) {
      // on_ended may be empty; the watcher still gets the row captured from the request.
      if (on_ended)
        on_ended(result);
      watch(row, result);
    };
  }
  task.transfer = options_.transfer;
  // Base settings come from the options; referer, user agent and part are replaced per request.
  task.transfer.referer = std::move(request.referer);
  task.transfer.user_agent = std::move(request.user_agent);
  task.transfer.part = std::move(request.part);
  task.transfer.reports = &reports_;
  task.transfer.disk = &disk_;
  task.transfers = options_.transfers;
  task.tracks = std::move(request.tracks);
  return active_tasks_.start_task(std::move(task));
}

bool DownloadEngine::idle() const {
  // Under the list lock a tick has either not taken its task yet or already
  // started it, so a task between the queue and its thread is never missed.
  std::lock_guard lock(board_.lock);
  return active_tasks_.count() == 0 && running_downloads() == 0 && reserved_slots() == 0 &&
         board_.queue.item_count() == 0;
}

}  // namespace pelmora
