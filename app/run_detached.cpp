#include "app/run_detached.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelmora {

namespace {

struct DetachedCount {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: threads still running at process exit may count down.
DetachedCount& detached_count() {
  static DetachedCount* count = new DetachedCount;
  return *count;
}

void count_down() {
  DetachedCount& count = detached_count();
  std::lock_guard lock(count.mutex);
  --count.running;
  count.ended.notify_all();
}

}  // namespace

bool run_detached(std::function<void()> procedure) {
  if (!procedure)
    return false;
  DetachedCount& count = detached_count();
  {
    std::lock_guard lock(count.mutex);
    ++count.running;
  }
  try {
    std::thread([procedure = std::move(procedure)]() mutable {
      try {
        procedure();
      } catch (...) {
        // Nothing to report to: the command that started it has returned.
      }
      // The captured copies go before the count says the procedure ended.
      procedure = nullptr;
      count_down();
    }).detach();
  } catch (...) {
    count_down();
    return false;
  }
  return true;
}

int detached_running() {
  DetachedCount& count = detached_count();
  std::lock_guard lock(count.mutex);
  return count.running;
}

bool wait_detached_idle(int timeout_ms) {
  DetachedCount& count = detached_count();
  std::unique_lock lock(count.mutex);
  return count.ended.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [&] { return count.running == 0; });
}

}  // namespace pelmora
