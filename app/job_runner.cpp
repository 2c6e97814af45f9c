#include "app/job_runner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace pelmora {

JobRunner::~JobRunner() {
  request_stop();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.ended; });
  });
  join_ended_locked();
}

JobRunner::Start JobRunner::start(std::function<void()> job, std::string key) {
  if (!job)
    return Start::kNoThread;
  std::lock_guard lock(mutex_);
  join_ended_locked();
  if (stopping_)
    return Start::kStopping;
  if (!key.empty() && std::any_of(jobs_.begin(), jobs_.end(),
                                  [&key](const Job& running) { return running.key == key; }))
    return Start::kBusy;
  Job& entry = jobs_.emplace_back();
  entry.key = std::move(key);
  try {
    entry.thread = std::thread([this, &entry, job = std::move(job)]() mutable {
      try {
        job();
      } catch (...) {
        // Nothing to report to: the command that started it has returned.
      }
      // What the job captured goes before it counts as ended.
      job = nullptr;
      finish(&entry);
    });
  } catch (const std::exception&) {
    jobs_.pop_back();
    return Start::kNoThread;
  }
  return Start::kStarted;
}

void JobRunner::finish(Job* job) {
  std::lock_guard lock(mutex_);
  job->ended = true;
  // The key is free from here, though the thread is joined later.
  job->key.clear();
  ended_.notify_all();
}

void JobRunner::join_ended_locked() {
  // An ended job's thread has nothing left to do but return: joining it
  // under the lock waits for no one.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (!it->ended) {
      ++it;
      continue;
    }
    if (it->thread.joinable())
      it->thread.join();
    it = jobs_.erase(it);
  }
}

bool JobRunner::busy(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return std::any_of(jobs_.begin(), jobs_.end(),
                     [key](const Job& job) { return !job.ended && job.key == key; });
}

int JobRunner::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return !job.ended; }));
}

void JobRunner::request_stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
}

bool JobRunner::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool JobRunner::wait_idle(int timeout_ms) {
  std::unique_lock lock(mutex_);
  const bool idle = ended_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
    return std::all_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.ended; });
  });
  join_ended_locked();
  return idle;
}

}  // namespace pelmora
