/*
 * Claims a series folder for one video through its tvshow.nfo, so that two videos never share a
 * folder and concurrent adds of one video agree on one. claim_series_folder tries the plain name,
 * then the name with the id; try_folder reads the BV id of the nfo with read_owner and, when there
 * is none, creates the nfo with create_exclusively, which never replaces an existing one. Losing
 * that race gives kExists, and the loop reads the winner's nfo. The nfo text is built at most once
 * and shared by both candidates.
 */
#include "library/series_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace pelmora {

namespace {

// Far above any tvshow.nfo we write; a larger file is no series file of ours.
constexpr std::size_t kNfoByteLimit = 1 << 20;
// A file that vanishes between the check and the claim is looked at again,
// but not forever.
constexpr int kClaimTries = 3;

// kMissing only for ENOENT on open; any other open error, a read error, an oversized file or a
// file naming no id is kUnreadable.
enum class NfoState { kMissing, kNamed, kUnreadable };

struct NfoOwner {
  NfoState state = NfoState::kMissing;
  std::string bvid;
};

NfoOwner read_owner(const std::string& nfo_path) {
  const int fd = ::open(nfo_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {errno == ENOENT ? NfoState::kMissing : NfoState::kUnreadable, {}};
  std::string text;
  char buffer[8192];
  bool ok = true;
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    // A read of 0 is the end of the file and succeeds; a negative read other than EINTR fails.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each append, so reading stops soon after the text passes the limit instead of
    // reading the whole file.
    if (text.size() > kNfoByteLimit) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  std::string bvid = ok ? series_nfo_bvid(text) : std::string();
  if (bvid.empty())
    return {NfoState::kUnreadable, {}};
  return {NfoState::kNamed, std::move(bvid)};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // A short write removes only what was written, and the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_and_close(int fd, std::string_view bytes) {
  // fsync comes first so the bytes are on disk before link makes the name visible; close runs
  // either way, and success needs both.
  const bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

std::string temporary_path(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  char name[96];
  // The process id, a hash of the thread id and a counter keep concurrent claims in one folder
  // from sharing a temporary name; the leading "/" joins it to the folder.
  std::snprintf(name, sizeof name, "/.pelmora-claim-%ld-%zx-%u.tmp", static_cast<long>(getpid()),
                std::hash<std::thread::id>{}(std::this_thread::get_id()), counter.fetch_add(1));
  return folder + name;
}

enum class CreateResult { kCreated, kExists, kFailed };

// Without hard links: the name itself is created exclusively. A reader may
// then see the file before its bytes; it takes it for another video's, which
// costs a second folder but never mixes two videos.
CreateResult create_in_place(const std::string& path, std::string_view bytes) {
  // O_EXCL fails with EEXIST when the name is taken, and a failed write removes the half-written
  // file, so a later try finds the name free.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  if (write_and_close(fd, bytes))
    return CreateResult::kCreated;
  ::unlink(path.c_str());
  return CreateResult::kFailed;
}

CreateResult create_exclusively(const std::string& folder, const std::string& path,
                                std::string_view bytes) {
  const std::string temporary = temporary_path(folder);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return CreateResult::kFailed;
  if (!write_and_close(fd, bytes)) {
    ::unlink(temporary.c_str());
    return CreateResult::kFailed;
  }
  // Unlike rename, link never replaces an existing name.
  const int linked = ::link(temporary.c_str(), path.c_str());
  // Saved before unlink, which may change errno.
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked == 0)
    return CreateResult::kCreated;
  if (link_error == EEXIST)
    return CreateResult::kExists;
  // These errors mean the file system refuses the hard link itself, so the name is created
  // directly instead.
  if (link_error == EPERM || link_error == EOPNOTSUPP || link_error == ENOSYS ||
      link_error == EMLINK)
    return create_in_place(path, bytes);
  return CreateResult::kFailed;
}

enum class Verdict { kOurs, kTheirs, kFailed };

struct FolderAttempt {
  Verdict verdict = Verdict::kFailed;
  bool claimed = false;
};

FolderAttempt try_folder(const std::string& folder, std::string_view bvid, bool named_for_us,
                         const std::function<std::string()>& series_nfo,
                         std::optional<std::string>& nfo_text) {
  std::error_code error;
  // The create_directories error is ignored; is_directory decides, which also accepts a folder a
  // concurrent add just made.
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error))
    return {Verdict::kFailed};
  const std::string nfo_path = series_nfo_path(folder);
  // Each lost race costs a try; after three the claim fails rather than looping.
  for (int tries = 0; tries < kClaimTries; ++tries) {
    const NfoOwner owner = read_owner(nfo_path);
    if (owner.state == NfoState::kNamed)
      return {owner.bvid == bvid ? Verdict::kOurs : Verdict::kTheirs};
    if (owner.state == NfoState::kUnreadable)
      return {named_for_us ? Verdict::kOurs : Verdict::kTheirs};
    if (!nfo_text)
      nfo_text = series_nfo ? series_nfo() : std::string();
    switch (create_exclusively(folder, nfo_path, *nfo_text)) {
      case CreateResult::kCreated:
        return {Verdict::kOurs, true};
      case CreateResult::kExists:
        continue;  // another add was first: whose is it?
      case CreateResult::kFailed:
        return {Verdict::kFailed};
    }
  }
  return {Verdict::kFailed};
}

}  // namespace

std::string series_nfo_bvid(std::string_view nfo_text) {
  pugi::xml_document document;
  if (!document.load_buffer(nfo_text.data(), nfo_text.size(), pugi::parse_default,
                            pugi::encoding_utf8)) {
    return {};
  }
  // The first uniqueid of type "bilibili" under the root element decides; if its text is only
  // whitespace the result is empty, and later ones are not looked at.
  for (const pugi::xml_node& id : document.document_element().children("uniqueid")) {
    if (std::string_view(id.attribute("type").value()) != "bilibili")
      continue;
    const std::string_view text = id.text().get();
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
      return {};
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    // Trims both ends: "  abc \n" gives "abc".
    return std::string(text.substr(start, end - start + 1));
  }
  return {};
}

SeriesFolder claim_series_folder(const std::string& base, std::string_view title,
                                 std::string_view bvid,
                                 const std::function<std::string()>& series_nfo,
                                 const LibraryLayout& layout) {
  const VideoNaming video{.title = title, .bvid = bvid};
  SeriesFolder result;
  // Set first, so a call with an empty id, or one where neither folder is ours, returns the plain
  // path with claim left at its default.
  result.path = base + layout.series_folder_name(video);
  if (bvid.empty())
    return result;
  std::optional<std::string> nfo_text;
  // Index 1 is the name with the id, which is why named_for_us is i == 1.
  const std::string candidates[] = {result.path, base + layout.series_folder_name_with_id(video)};
  for (int i = 0; i < 2; ++i) {
    const FolderAttempt attempt = try_folder(candidates[i], bvid, i == 1, series_nfo, nfo_text);
    if (attempt.verdict == Verdict::kOurs) {
      // kClaimed only when this call created the nfo; finding it already naming our id gives
      // kReused.
      result.claim = attempt.claimed ? FolderClaim::kClaimed : FolderClaim::kReused;
      result.path = candidates[i];
      return result;
    }
  }
  return result;
}

}  // namespace pelmora
