/*
 * Holds the signal as a flag under the mutex, so a signal() sent before any wait is kept rather
 * than lost.
 */
#include "download/done_event.h"

#include <chrono>

namespace pelmora {

void DoneEvent::signal() {
  {
    std::lock_guard guard(mutex_);
    signalled_ = true;
  }
  cv_.notify_one();
}

void DoneEvent::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return signalled_; });
  // Clearing here makes the event auto-reset: one signal releases one wait.
  signalled_ = false;
}

bool DoneEvent::wait_for(int timeout_ms) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return signalled_; }))
    return false;
  signalled_ = false;
  return true;
}

}  // namespace pelmora
