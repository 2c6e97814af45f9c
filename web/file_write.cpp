#include "web/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>

namespace pelmora {

namespace {

// A short name beside the target: the target's own name may already use up
// the 255 bytes a name may have, so the temporary name does not extend it.
std::string temporary_path(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  char name[96];
  std::snprintf(name, sizeof name, ".pelmora-%ld-%zx-%u.tmp", static_cast<long>(getpid()),
                std::hash<std::thread::id>{}(std::this_thread::get_id()), counter.fetch_add(1));
  return folder + name;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.back() == '/')
    return false;
  const std::string temporary = temporary_path(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  // Flushed before the rename, so a crash cannot leave an empty file under the real name.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace pelmora
