#include "download/media/track_join_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

// Header-only here: the module links no library of ours.
#include "library/library_layout.h"

namespace pelmora {

namespace {

// Small writes of the muxer (box headers, the index) gather here; the media
// payload bypasses it (AVIOContext::direct).
constexpr int kBufferSize = 64 << 10;
constexpr int64_t kWriteBackStep = 16 << 20;

bool same_file(int fd, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Makes the rename itself durable. Best effort: the output is in place
// either way, and a folder that cannot be opened for it is no failed join.
void sync_folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

JoinOutput::~JoinOutput() {
  if (!committed_)
    discard();
}

JoinOutput::Open JoinOutput::open(const std::string& output_path) {
  output_path_ = output_path;
  path_ = joining_path_for(output_path);
  // A holder that finished may rename or remove the file between our open and
  // our lock: then the lock is on a name nobody sees, so open again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      write_errno_ = errno;
      return Open::kFailed;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd_);
      fd_ = -1;
      if (error == EWOULDBLOCK) {
        path_.clear();  // the file is another join's: never remove it
        return Open::kBusy;
      }
      write_errno_ = error;
      return Open::kFailed;
    }
    if (same_file(fd_, path_))
      break;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) {
    write_errno_ = fd_ < 0 ? EAGAIN : errno;
    return Open::kFailed;
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  io_ = buffer == nullptr
            ? nullptr
            : avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, on_write, on_seek);
  if (io_ == nullptr) {
    av_free(buffer);
    write_errno_ = ENOMEM;
    return Open::kFailed;
  }
  // Payload packets are written from their own memory, not copied into the
  // buffer first: a copy less of every byte of the episode.
  io_->direct = 1;
  return Open::kOpened;
}

int JoinOutput::on_write(void* opaque, AvioWriteData data, int size) {
  auto* self = static_cast<JoinOutput*>(opaque);
  const auto* from = data;
  int left = size;
  while (left > 0) {
    const ssize_t wrote = ::write(self->fd_, from, static_cast<std::size_t>(left));
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) {
      if (self->write_errno_ == 0)
        self->write_errno_ = wrote < 0 ? errno : EIO;
      return AVERROR(self->write_errno_);
    }
    from += wrote;
    left -= static_cast<int>(wrote);
    self->unsent_ += wrote;
  }
  if (self->unsent_ >= kWriteBackStep) {
    const off_t at = ::lseek(self->fd_, 0, SEEK_CUR);
    // Asks the kernel to start writing what came so far to the disk now, so
    // the disk works while the join goes on and the sync at the end finds
    // little left; alone, that sync would wait for the whole file.
    if (at > self->sent_)
      ::sync_file_range(self->fd_, self->sent_, at - self->sent_, SYNC_FILE_RANGE_WRITE);
    self->sent_ = at;
    self->unsent_ = 0;
  }
  return size;
}

int64_t JoinOutput::on_seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<JoinOutput*>(opaque);
  if (whence == AVSEEK_SIZE)
    return self->size();
  const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  if (at < 0) {
    if (self->write_errno_ == 0)
      self->write_errno_ = errno;
    return AVERROR(errno);
  }
  return at;
}

int64_t JoinOutput::size() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? info.st_size : 0;
}

int JoinOutput::commit() {
  avio_flush(io_);
  if (io_->error < 0 || write_errno_ != 0)
    return write_errno_ != 0 ? write_errno_ : EIO;
  // Synced before the rename, so a crash cannot leave a short episode under the real name.
  if (::fsync(fd_) != 0 || ::rename(path_.c_str(), output_path_.c_str()) != 0)
    return errno;
  committed_ = true;
  av_freep(&io_->buffer);
  avio_context_free(&io_);
  ::close(fd_);
  fd_ = -1;
  sync_folder_of(output_path_);
  return 0;
}

void JoinOutput::discard() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) {
    // Removed while still locked, so no other join loses a file it just made.
    if (!path_.empty() && same_file(fd_, path_))
      ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace pelmora
