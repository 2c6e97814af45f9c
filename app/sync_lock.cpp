#include "app/sync_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace pelmora {

SyncLock::SyncLock(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  // flock locks belong to the open file, so a second SyncLock in this same
  // process is refused too: the desktop timer cannot overlap itself.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

SyncLock::~SyncLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

}  // namespace pelmora
