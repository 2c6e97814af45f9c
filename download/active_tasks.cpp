#include "download/active_tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace pelmora {

namespace {

// Failures that ended a started transfer; a refused start or a stop request
// are no verdict on the file.
bool is_transfer_failure(TransferError error) {
  switch (error) {
    case TransferError::kNone:
    case TransferError::kPending:
    case TransferError::kRefused:
    case TransferError::kStopped:
      return false;
    default:
      return true;
  }
}

void report_unreported_failure(const TaskStart& task, const TransferResult& result) {
  ProgressReport report;
  report.user_value = task.row;
  report.total = result.total;
  report.path = task.video_path;
  report.kind = ReportKind::started;
  task.callback(report);
  report.kind = ReportKind::finished;
  report.downloaded = result.downloaded;
  if (report.total != 0)
    report.remaining = report.total - report.downloaded;
  report.succeeded = false;
  task.callback(report);
}

}  // namespace

TransferResult run_transfer(const TaskStart& task, std::shared_ptr<DoneEvent> done_event,
                            const std::atomic<bool>* stop_requested) {
  std::atomic<bool> finished_reported{false};
  TransferOptions options = task.transfer;
  options.address = task.address;
  options.path = task.video_path;
  options.user_value = task.row;
  options.done_event = done_event;
  if (task.callback) {
    options.callback = [&finished_reported, &task](const ProgressReport& report) {
      if (report.kind == ReportKind::finished)
        finished_reported = true;
      task.callback(report);
    };
  }
  TransferResult result;
  {
    // The task's thread carries the transfer itself.
    const std::unique_ptr<Transfer> transfer = make_transfer(task.transfers);
    result = transfer->run(std::move(options), stop_requested);
  }
  if (task.callback && !finished_reported && is_transfer_failure(result.error))
    report_unreported_failure(task, result);
  return result;
}

ActiveTasks::~ActiveTasks() {
  stop_all();
  std::unique_lock lock(active_lock_);
  emptied_.wait(lock, [this] { return active_tasks_.empty(); });
}

int ActiveTasks::start_task(TaskStart task) {
  std::lock_guard lock(active_lock_);
  if (stopping_)
    return kNoThread;
  if (task.row >= 0 && row_active_locked(task.row, task.generation))
    return kRowActive;
  ActiveTask entry;
  entry.id = next_id_++;
  entry.row = task.row;
  entry.generation = task.generation;
  entry.done_event = std::make_shared<DoneEvent>();
  entry.video_path = task.video_path;
  try {
    // The thread owns its copy of the task from here; the entry is in the
    // record before the thread can look for it (it waits for active_lock).
    std::thread(&ActiveTasks::run_task, this, std::move(task), entry.id, entry.done_event).detach();
  } catch (const std::exception&) {
    return kNoThread;
  }
  active_tasks_.push_back(std::move(entry));
  return kStarted;
}

bool ActiveTasks::row_active(int row, std::uint64_t generation) const {
  std::lock_guard lock(active_lock_);
  return row >= 0 && row_active_locked(row, generation);
}

bool ActiveTasks::row_active_locked(int row, std::uint64_t generation) const {
  return std::any_of(active_tasks_.begin(), active_tasks_.end(),
                     [row, generation](const ActiveTask& entry) {
                       return entry.row == row && entry.generation == generation;
                     });
}

int ActiveTasks::count() const {
  std::lock_guard lock(active_lock_);
  return static_cast<int>(active_tasks_.size());
}

std::vector<ActiveTask> ActiveTasks::active_tasks() const {
  std::lock_guard lock(active_lock_);
  return active_tasks_;
}

bool ActiveTasks::wait_until_empty(int timeout_ms) {
  std::unique_lock lock(active_lock_);
  return emptied_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return active_tasks_.empty(); });
}

void ActiveTasks::stop_all() {
  stopping_ = true;
}

void ActiveTasks::run_task(TaskStart task, std::uint64_t id,
                           std::shared_ptr<DoneEvent> done_event) {
  try {
    TransferResult result = task.tracks
                                ? run_episode_tracks(task, *task.tracks, done_event, &stopping_)
                                : run_transfer(task, std::move(done_event), &stopping_);
    if (task.on_ended)
      task.on_ended(result);
  } catch (...) {
    // The entry must go whatever happened, or the row stays blocked.
  }
  // Release the task's own resources before the record lets the owner go.
  task = TaskStart{};
  remove(id);
}

void ActiveTasks::remove(std::uint64_t id) {
  std::lock_guard lock(active_lock_);
  std::erase_if(active_tasks_, [id](const ActiveTask& entry) { return entry.id == id; });
  // Notified under the lock: once it is released the owner may destroy us.
  emptied_.notify_all();
}

}  // namespace pelmora
