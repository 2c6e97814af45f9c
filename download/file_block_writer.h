// Writes a stream of received bytes to a file on another thread, in large
// blocks, so receiving and writing overlap: the shared thread of a DiskWriter
// given in the options, or a DiskWriter of its own. Every write() result is
// checked; after the first failure appends are refused and the error is kept.
// One owner thread calls open/append/close; the writing thread only writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora {

class DiskWriter;

struct FileBlockWriterOptions {
  std::size_t block_bytes = std::size_t{128} << 10;  // raised to kMinPieceBytes when smaller
  int max_blocks = 32;  // one filling, the others queued or being written
  // Writes on this shared thread when given (it outlives the writer);
  // otherwise on a disk writer of its own.
  DiskWriter* disk = nullptr;
};

class FileBlockWriter {
 public:
  static constexpr std::size_t kMinPieceBytes = 10240;

  explicit FileBlockWriter(FileBlockWriterOptions options = {});
  // Closes an open file without reporting; the caller removes it if unwanted.
  ~FileBlockWriter();
  FileBlockWriter(const FileBlockWriter&) = delete;
  FileBlockWriter& operator=(const FileBlockWriter&) = delete;

  // Creates or truncates the file, ready for appends. 0 or errno.
  int open(const std::string& path);
  // Writes into an open file from byte `offset` on, through a duplicate of
  // `fd` (the caller keeps its own, and with it any lock on the file), and
  // readies it for appends. 0 or errno.
  int open_at(int fd, int64_t offset);
  // Queues a copy of the bytes. False once a write has failed (see error()).
  bool append(const char* data, std::size_t size);
  // Writes what is left and closes the file. 0, or the errno of the first failure.
  int close();
  int error();

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };

  friend class DiskWriter;

  int ready_disk();
  // On the disk writer's thread: writes the oldest full block. True when
  // more are waiting (the writer stays scheduled).
  bool write_one_block();
  bool take_free_block();
  void submit_current();

  FileBlockWriterOptions options_;
  int fd_ = -1;
  Block current_;  // owner thread only

  std::mutex mutex_;
  std::condition_variable block_free_;
  std::deque<Block> full_;
  std::vector<Block> free_;
  int allocated_ = 0;
  bool scheduled_ = false;  // with the disk writer, until no full block is left
  int error_ = 0;
  std::unique_ptr<DiskWriter> own_disk_;  // when the options give none
  DiskWriter* disk_ = nullptr;            // set by the first open
};

}  // namespace pelmora
