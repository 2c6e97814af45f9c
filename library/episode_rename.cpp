#include "library/episode_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "library/library_names.h"

namespace pelmora {

namespace {

constexpr std::string_view kEpisodeExtensions[] = {".mp4", ".nfo", ".ass", ".xml"};

// rename without replacing what is at `to`. Where the file system knows no
// such rename, a hard link does the same; without hard links, a plain
// rename after a look (two adds of one video could then both move, the
// second finding nothing left to move).
bool move_to_free_name(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  if (::link(from.c_str(), to.c_str()) == 0)
    return ::unlink(from.c_str()) == 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
    return false;
  if (::access(to.c_str(), F_OK) == 0 || errno != ENOENT)
    return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

int rename_earlier_episode(const std::string& folder, std::string_view part_name, int k) {
  const std::string earlier = folder + "/" + earlier_episode_stem(part_name, k);
  const std::string today = folder + "/" + episode_stem(part_name, k);
  if (earlier == today)
    return 0;
  int moved = 0;
  for (std::string_view extension : kEpisodeExtensions) {
    const std::string from = earlier + std::string(extension);
    if (::access(from.c_str(), F_OK) == 0 &&
        move_to_free_name(from, today + std::string(extension)))
      ++moved;
  }
  return moved;
}

}  // namespace pelmora
