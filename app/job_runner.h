// Runs the procedures that the window and the command line start in the
// background (adds, parse-and-show, the avatar upload, the danmaku refresh),
// each on a thread of its own, and owns those threads: it counts them, catches
// whatever a job throws, and joins every job before it goes, so no job
// outlives the objects it works on. A job started with a key does not start
// while another job of the same key runs (single flight); jobs without a key
// run side by side.
//
// The process-wide objects own one runner; tests make their own. Any thread
// may call any member except the destructor (the owner's thread, never from
// a job).
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pelmora {

class JobRunner {
 public:
  enum class Start {
    kStarted,
    kBusy,      // a job of the same key still runs
    kStopping,  // request_stop() ran: no new jobs
    kNoThread,  // no thread could be created
  };

  JobRunner() = default;
  // Asks the jobs to stop and waits for every one of them.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  Start start(std::function<void()> job, std::string key = {});
  // A job of this key runs.
  bool busy(std::string_view key) const;
  // Jobs that have not ended.
  int count() const;

  // Refuses new jobs and tells the running ones (through stop_requested) to
  // end at their next step; long procedures check it between their items.
  void request_stop();
  bool stop_requested() const;

  // Waits until every job has ended, for at most `timeout_ms`; true when none
  // is left. Ended jobs' threads are joined.
  bool wait_idle(int timeout_ms);

 private:
  struct Job {
    std::thread thread;
    std::string key;
    bool ended = false;
  };

  void finish(Job* job);
  void join_ended_locked();

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<Job> jobs_;
  bool stopping_ = false;
};

}  // namespace pelmora
