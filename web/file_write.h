// Writing whole files so that a reader never sees a half-written one: the
// bytes go to a fresh temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over the target. An interrupted write
// leaves at most a stray temporary file, never a truncated target.
// Any thread may call it; two writers of one path both succeed, the last
// rename wins. The file gets `mode` (less the umask) from its creation on, so
// a private file is never readable by others, not even while it is written.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Creates or replaces `path` with `bytes`. False (and nothing changed at
// `path`) when the folder is missing or not writable or the disk is full.
bool write_file_atomically(const std::string& path, std::string_view bytes, int mode = 0644);

// The same for a file written in pieces: the pieces go to the temporary
// file, and commit() puts it in place. A writer that is not committed
// removes its temporary file and leaves `path` as it was. One owner thread.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path, int mode = 0644);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once the temporary file could not be made or a write failed.
  bool write(std::string_view bytes);
  // Flushes, closes and renames over `path`; false (nothing changed at
  // `path`) when anything failed.
  bool commit();

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace pelmora
