// One sync round at a time per run folder: the command-line program and the
// desktop program's timer both take this lock (flock on 配置/同步.lock)
// before a round and give it back after. The kernel drops it when the
// process ends, so a killed round never leaves it behind.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view kSyncLockFileName = "同步.lock";

class SyncLock {
 public:
  // Tries once, without waiting; held() tells whether it was had.
  explicit SyncLock(const std::string& path);
  ~SyncLock();
  SyncLock(const SyncLock&) = delete;
  SyncLock& operator=(const SyncLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pelmora
