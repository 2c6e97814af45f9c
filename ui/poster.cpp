#include "ui/poster.h"

namespace pelmora {

void QueuePoster::post(std::function<void()> task) {
  if (!task)
    return;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

int QueuePoster::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  int ran = 0;
  for (auto& task : batch) {
    // The drain loop stands in for an event loop: one faulty task must not
    // take the ones behind it down.
    try {
      task();
      ++ran;
    } catch (...) {
    }
  }
  return ran;
}

bool QueuePoster::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

int QueuePoster::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(tasks_.size());
}

}  // namespace pelmora
