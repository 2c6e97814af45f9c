#include "web/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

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

bool write_file_atomically(const std::string& path, std::string_view bytes, int mode) {
  AtomicFileWriter writer(path, mode);
  return writer.write(bytes) && writer.commit();
}

AtomicFileWriter::AtomicFileWriter(std::string path, int mode) : path_(std::move(path)) {
  if (path_.empty() || path_.back() == '/') {
    failed_ = true;
    return;
  }
  temporary_ = temporary_path(path_);
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
               static_cast<mode_t>(mode));
  failed_ = fd_ < 0;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

bool AtomicFileWriter::write(std::string_view bytes) {
  if (failed_)
    return false;
  failed_ = !write_all(fd_, bytes);
  return !failed_;
}

bool AtomicFileWriter::commit() {
  if (fd_ < 0)
    return false;
  // Flushed before the rename, so a crash cannot leave an empty file under the real name.
  bool ok = !failed_ && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && ::rename(temporary_.c_str(), path_.c_str()) == 0)
    return true;
  ::unlink(temporary_.c_str());
  failed_ = true;
  return false;
}

}  // namespace pelmora
