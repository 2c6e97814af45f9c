/*
 * Copies appended bytes into one block at a time on the owner thread and queues each full block
 * for the disk writer's thread. That thread writes it and returns it to a free list for reuse. No
 * more than max_blocks are allocated, so append waits when every block is full or still being
 * written. The scheduled_ flag keeps the writer queued with the disk writer at most once, and
 * close waits for it to clear before closing the descriptor.
 */
#include "download/file_block_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "download/disk_writer.h"

namespace pelmora {

namespace {

// Loops until every byte is written and retries on EINTR. It returns 0 or the errno, and EIO when
// write returns 0, so the loop cannot spin.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (written == 0)
      return EIO;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

FileBlockWriter::FileBlockWriter(FileBlockWriterOptions options) : options_(options) {
  options_.block_bytes = std::max(options_.block_bytes, kMinPieceBytes);
  // With at least two blocks, one can fill while another is written.
  options_.max_blocks = std::max(options_.max_blocks, 2);
}

FileBlockWriter::~FileBlockWriter() {
  close();
}

int FileBlockWriter::open(const std::string& path) {
  if (fd_ >= 0)
    return EBUSY;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0)
    return errno;
  return ready_disk();
}

int FileBlockWriter::open_at(int fd, int64_t offset) {
  if (fd_ >= 0)
    return EBUSY;
  // Closing this duplicate later leaves the caller's descriptor, and any lock it holds, open.
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0)
    return errno;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    return error;
  }
  return ready_disk();
}

int FileBlockWriter::ready_disk() {
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A reopened writer starts with no kept error.
  error_ = 0;
  // The disk writer is chosen on the first open only, and later opens reuse it.
  if (disk_ == nullptr) {
    try {
      if (options_.disk == nullptr)
        own_disk_ = std::make_unique<DiskWriter>();
    } catch (const std::system_error& e) {
      ::close(fd_);
      fd_ = -1;
      // An exception with a zero code still returns a nonzero error, so the caller sees the
      // failure.
      return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    disk_ = options_.disk != nullptr ? options_.disk : own_disk_.get();
  }
  return 0;
}

bool FileBlockWriter::take_free_block() {
  std::unique_lock lock(mutex_);
  // The disk thread notifies after each block, so this wakes when a block is freed or a write
  // fails.
  block_free_.wait(
      lock, [this] { return error_ != 0 || !free_.empty() || allocated_ < options_.max_blocks; });
  if (error_ != 0)
    return false;
  if (!free_.empty()) {
    current_ = std::move(free_.back());
    free_.pop_back();
  } else {
    current_.data = std::make_unique_for_overwrite<char[]>(options_.block_bytes);
    ++allocated_;
  }
  current_.size = 0;
  return true;
}

void FileBlockWriter::submit_current() {
  bool schedule = false;
  {
    std::lock_guard guard(mutex_);
    full_.push_back(std::move(current_));
    // Only a submit that finds the writer unscheduled schedules it. Later blocks join the queue,
    // which the disk thread drains for as long as write_one_block returns true.
    schedule = !scheduled_;
    scheduled_ = true;
  }
  current_ = Block{};
  if (schedule)
    disk_->schedule(this);
}

bool FileBlockWriter::write_one_block() {
  Block block;
  bool failed = false;
  {
    std::lock_guard guard(mutex_);
    block = std::move(full_.front());
    full_.pop_front();
    failed = error_ != 0;
  }
  // After a failure, queued blocks are not written, only returned to the free list, so the queue
  // still drains and close can finish.
  const int result = failed ? 0 : write_all(fd_, block.data.get(), block.size);
  bool more = false;
  {
    std::lock_guard guard(mutex_);
    if (result != 0 && error_ == 0)
      error_ = result;
    block.size = 0;
    free_.push_back(std::move(block));
    more = !full_.empty();
    scheduled_ = more;
    // Woken under the lock: once scheduled_ is false, close() may end the writer.
    block_free_.notify_all();
  }
  return more;
}

bool FileBlockWriter::append(const char* data, std::size_t size) {
  if (fd_ < 0)
    return false;
  while (size > 0) {
    if (!current_.data && !take_free_block())
      return false;
    std::size_t room = options_.block_bytes - current_.size;
    std::size_t n = std::min(room, size);
    std::memcpy(current_.data.get() + current_.size, data, n);
    current_.size += n;
    data += n;
    size -= n;
    if (current_.size == options_.block_bytes)
      submit_current();
  }
  // This also reports a failure from the disk thread when the bytes fit into the current block
  // without a submit.
  std::lock_guard guard(mutex_);
  return error_ == 0;
}

int FileBlockWriter::close() {
  if (fd_ < 0)
    return error();
  // A partly filled last block is written too.
  if (current_.data && current_.size > 0)
    submit_current();
  current_ = Block{};
  {
    std::unique_lock lock(mutex_);
    // Waits until the disk thread has written, or dropped, every full block.
    block_free_.wait(lock, [this] { return !scheduled_; });
  }
  // Some file systems report a failed write-back only here.
  int close_error = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  std::lock_guard guard(mutex_);
  // The first failure wins; a close error shows only when every write succeeded.
  if (error_ == 0)
    error_ = close_error;
  // Releases all blocks, so a later open allocates them again.
  full_.clear();
  free_.clear();
  allocated_ = 0;
  return error_;
}

int FileBlockWriter::error() {
  std::lock_guard guard(mutex_);
  return error_;
}

}  // namespace pelmora
