// A plain mutual-exclusion lock with the enter/leave names the download code
// uses; also BasicLockable so std::lock_guard works with it. Never held while
// a callback runs.
#pragma once

#include <mutex>

namespace pelmora {

class SectionLock {
 public:
  SectionLock() = default;
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

  void enter() { mutex_.lock(); }
  void leave() { mutex_.unlock(); }
  // True when the lock was free and is now taken.
  bool try_enter() { return mutex_.try_lock(); }

  void lock() { enter(); }
  void unlock() { leave(); }
  bool try_lock() { return try_enter(); }

 private:
  std::mutex mutex_;
};

}  // namespace pelmora
