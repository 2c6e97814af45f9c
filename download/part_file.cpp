/*
 * Claims a transfer's .part under an exclusive flock, reports its size, reads and replaces its
 * JSON resume record, and finishes by truncating it, renaming it into place or deleting it. claim
 * is the only way to build a PartFile, so every other member runs on a locked descriptor. commit
 * and discard also drop the record, so it never outlives its bytes.
 */
#include "download/part_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

#include "web/file_write.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// Bound on reopen attempts when the file keeps changing identity between open and lock.
constexpr int kClaimTries = 8;

std::optional<int64_t> whole_number(const std::string& text) {
  int64_t value = 0;
  // Only a complete decimal that is not negative passes: "12" gives 12, while "", "-3" or "12a"
  // give nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// The path still names the file behind `fd`: it was not renamed away or
// replaced between our open and our lock.
bool same_file(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0)
    return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

std::string ResumeRecord::if_range() const {
  // A weak validator such as W/"x" falls back to Last-Modified, which may itself be empty.
  if (!etag.empty() && !etag.starts_with("W/"))
    return etag;
  return last_modified;
}

PartFile::PartFile(std::string video_path, int fd)
    : video_path_(std::move(video_path)),
      part_path_(part_path_for(video_path_)),
      record_path_(resume_record_path_for(video_path_)),
      fd_(fd) {}

// Closing the descriptor releases the flock taken in claim.
PartFile::~PartFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

PartFile::Claim PartFile::claim(const std::string& video_path, std::unique_ptr<PartFile>& part,
                                int& error) {
  error = 0;
  const std::string path = part_path_for(video_path);
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = errno;
      return Claim::kFailed;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int lock_error = errno;
      ::close(fd);
      if (lock_error == EWOULDBLOCK)
        return Claim::kBusy;
      error = lock_error;
      return Claim::kFailed;
    }
    // The previous holder may have renamed the file into place or removed it
    // while we waited to lock it: then this lock guards nothing.
    if (same_file(fd, path)) {
      part.reset(new PartFile(video_path, fd));
      return Claim::kClaimed;
    }
    ::close(fd);
  }
  // Someone keeps replacing the file under us: treat it as taken.
  return Claim::kBusy;
}

int64_t PartFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0)
    return -1;
  return static_cast<int64_t>(info.st_size);
}

std::optional<ResumeRecord> PartFile::record() const {
  std::ifstream in(record_path_, std::ios::binary);
  if (!in)
    return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  JsonDoc doc;
  if (!doc.parse(text) || doc.type_of("") != 4)
    return std::nullopt;
  // write_record stores total as text, so it must read back as a whole number that is not
  // negative, or the record counts as absent.
  const std::optional<int64_t> total = whole_number(doc.get_text("total"));
  if (!total)
    return std::nullopt;
  ResumeRecord record;
  record.total = *total;
  record.etag = doc.get_text("etag");
  record.last_modified = doc.get_text("last_modified");
  return record;
}

int PartFile::write_record(const ResumeRecord& record) {
  JsonDoc doc;
  doc.set_text("total", std::to_string(record.total));
  doc.set_text("etag", record.etag);
  doc.set_text("last_modified", record.last_modified);
  // A failed write becomes EIO, since the helper reports only success or failure.
  return write_file_atomically(record_path_, doc.to_text()) ? 0 : EIO;
}

int PartFile::truncate(int64_t length) {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    return errno;
  if (length == 0)
    remove_record();
  return 0;
}

int PartFile::commit() {
  // rename replaces any existing video file in one step, and the open descriptor keeps following
  // the renamed file.
  if (::rename(part_path_.c_str(), video_path_.c_str()) != 0)
    return errno;
  remove_record();
  return 0;
}

void PartFile::discard() {
  ::unlink(part_path_.c_str());
  remove_record();
}

void PartFile::remove_record() {
  ::unlink(record_path_.c_str());
}

}  // namespace pelmora
