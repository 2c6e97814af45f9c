// The record of started tasks: one entry per task thread that is alive.
// start_task starts a task thread running run_task, which runs the task's
// transfer (or its tracks' transfers) to its end and then removes its own entry. A row (of one
// list generation) has at most one task thread, so a task queued again while
// its first transfer runs is refused instead of transferring twice.
//
// Any thread may call. active_lock is taken inside the list lock (the
// dispatcher starts tasks holding it) and never while a report runs; the task
// threads take it alone. The destructor stops the transfers still running and
// waits for every task thread to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/done_event.h"
#include "download/episode_tracks.h"
#include "download/progress_callback.h"
#include "download/section_lock.h"
#include "download/transfer.h"
#include "download/transfer_result.h"

namespace pelmora {

struct ActiveTask {
  std::uint64_t id = 0;  // unique per start
  int row = -1;          // -1: the task has no row (its list was cleared)
  std::uint64_t generation = 0;
  std::shared_ptr<DoneEvent> done_event;  // signalled when the transfer has ended
  std::string video_path;
};

struct TaskStart {
  std::string address;
  std::string video_path;
  ProgressCallback callback;  // handed every report; may be empty
  int row = -1;               // handed back as the reports' user value
  std::uint64_t generation = 0;
  // On the task thread once the transfer has ended and its last report was
  // made, with no lock held. May be empty.
  std::function<void(const TransferResult&)> on_ended;
  // Limits and report periods of the transfer; its address, path, callback,
  // user value and event are set from the fields above.
  TransferOptions transfer;
  // Makes the task's transfers (one, or one per track and address); the
  // program's own (make_default_transfer) when empty.
  TransferFactory transfers;
  // Set for a part served as separate video and audio tracks: they are
  // fetched and joined instead of the one address (see EpisodeTracks).
  std::shared_ptr<const EpisodeTracks> tracks;
};

class ActiveTasks {
 public:
  static constexpr int kStarted = 1;
  static constexpr int kRowActive = -1;  // the row already has a task thread
  static constexpr int kNoThread = 0;    // no thread, or stop_all ran; nothing recorded

  ActiveTasks() = default;
  ~ActiveTasks();
  ActiveTasks(const ActiveTasks&) = delete;
  ActiveTasks& operator=(const ActiveTasks&) = delete;

  // kStarted once the task thread runs with its own copy of the task.
  int start_task(TaskStart task);
  int count() const;
  // Whether this row of this list generation has a task thread alive.
  bool row_active(int row, std::uint64_t generation) const;
  std::vector<ActiveTask> active_tasks() const;
  // False when task threads are still alive after `timeout_ms`.
  bool wait_until_empty(int timeout_ms);
  // Asks every running transfer to stop (within about 100 ms) and refuses
  // later starts; the task threads then end as usual.
  void stop_all();

 private:
  // The body of a task thread.
  void run_task(TaskStart task, std::uint64_t id, std::shared_ptr<DoneEvent> done_event);
  void remove(std::uint64_t id);
  bool row_active_locked(int row, std::uint64_t generation) const;

  mutable SectionLock active_lock_;  // guards the members below
  std::condition_variable_any emptied_;
  std::vector<ActiveTask> active_tasks_;
  std::uint64_t next_id_ = 1;
  std::atomic<bool> stopping_{false};
};

// One transfer on the calling thread, as a task thread runs it: the reports
// go to task.callback, and a transfer that failed without reporting (no file
// could be created, no connection, an empty body) makes a started and a
// failed finished report, so its row ends "失败" and the count stays even.
// A refused start (empty address or path) reports nothing. The transfer is
// stopped once `stop_requested` (when given) becomes true.
TransferResult run_transfer(const TaskStart& task, std::shared_ptr<DoneEvent> done_event,
                            const std::atomic<bool>* stop_requested = nullptr);

}  // namespace pelmora
