// The temporary file of one transfer, "<video>.part", and the record beside it
// ("<video>.part.resume") that names the remote file its bytes came from, so a
// later attempt (in this run or another) can ask for the rest only.
//
// One target, one writer: claim() takes an exclusive flock on the .part for as
// long as the PartFile lives. flock is per open file, so it keeps apart two
// tasks of this process as well as two processes on one run folder; a task
// that finds the target taken is told kBusy and tries again later. The lock
// dies with the process, so a crash never leaves a target locked.
//
// One owner thread at a time; the fd may be handed to a writer thread while
// the owner keeps the PartFile alive. Failures are results (errno values).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The names: part_path_for and resume_record_path_for.
#include "library/library_layout.h"

namespace pelmora {

// What identifies the remote file behind a .part: its whole length and the
// validators the server sent (empty when it sent none).
struct ResumeRecord {
  int64_t total = 0;
  std::string etag;
  std::string last_modified;

  // The If-Range value: a strong ETag, else Last-Modified; empty when neither
  // may be used (a weak ETag never matches for a range, RFC 9110 13.1.5).
  std::string if_range() const;
  bool operator==(const ResumeRecord&) const = default;
};

class PartFile {
 public:
  enum class Claim { kClaimed, kBusy, kFailed };

  ~PartFile();  // closes the file, which lets the lock go
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Opens (creating when missing) the .part of `video_path` and locks it
  // without waiting. kBusy when another writer holds it; kFailed with `error`
  // set when it cannot be opened.
  static Claim claim(const std::string& video_path, std::unique_ptr<PartFile>& part, int& error);

  const std::string& video_path() const { return video_path_; }
  const std::string& path() const { return part_path_; }
  int fd() const { return fd_; }

  // Bytes in the .part now; -1 when it cannot be read.
  int64_t size() const;
  // The record of the bytes in the .part; nullopt when there is none or it
  // cannot be read.
  std::optional<ResumeRecord> record() const;
  // Replaces the record (temporary file and rename). 0 or errno.
  int write_record(const ResumeRecord& record);
  // Cuts the .part to `length` bytes and drops the record when `length` is 0.
  int truncate(int64_t length);
  // Renames the .part over the video file and drops the record; the lock is
  // held until the PartFile goes, so the next claimer already sees the video.
  int commit();
  // Removes the .part and its record (nothing worth resuming).
  void discard();

 private:
  PartFile(std::string video_path, int fd);
  void remove_record();

  std::string video_path_;
  std::string part_path_;
  std::string record_path_;
  int fd_ = -1;
};

}  // namespace pelmora
