// The file a join writes: "<output>.joining" beside the output, locked with an
// exclusive flock while it lives (a second join onto the same output, in this
// process or another, is told busy), written through an AVIOContext whose
// payload writes go straight to the file, then synced and renamed onto the
// output by commit(). Destroyed without a commit, it removes the file.
// The name ends in ".joining", not in a media extension, so a media server
// scanning the folder meanwhile takes no half-written episode for one.
// One thread at a time.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace pelmora {

// The bytes an AVIOContext write callback gets: const from FFmpeg 7 on.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using AvioWriteData = const uint8_t*;
#else
using AvioWriteData = uint8_t*;
#endif

class JoinOutput {
 public:
  enum class Open { kOpened, kBusy, kFailed };

  JoinOutput() = default;
  ~JoinOutput();
  JoinOutput(const JoinOutput&) = delete;
  JoinOutput& operator=(const JoinOutput&) = delete;

  // Creates (or takes over a leftover) "<output_path>.joining", empty.
  Open open(const std::string& output_path);
  // Writes and seeks of the muxer; owned by this object. Null before open().
  AVIOContext* io() const { return io_; }
  // errno of the first failed write or seek; 0 when none failed.
  int write_errno() const { return write_errno_; }

  // Flushes, syncs and renames onto the output, then syncs the folder.
  // errno, or 0 when the output is in place. Call once.
  int commit();
  // Size of the file written so far.
  int64_t size() const;
  const std::string& path() const { return path_; }

 private:
  static int on_write(void* opaque, AvioWriteData data, int size);
  static int64_t on_seek(void* opaque, int64_t offset, int whence);
  void discard();

  std::string output_path_;
  std::string path_;
  int fd_ = -1;
  int write_errno_ = 0;
  int64_t sent_ = 0;    // bytes before this offset were handed to the disk
  int64_t unsent_ = 0;  // bytes written since
  bool committed_ = false;
  AVIOContext* io_ = nullptr;
};

}  // namespace pelmora
