#include "library/episode_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace pelmora {

namespace {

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

int rename_earlier_episode(const std::string& folder, const LibraryLayout& layout,
                           const VideoNaming& video, const PartNaming& part) {
  const std::array<std::string, 4> today =
      layout.episode_files(folder, video, part).renamed_files();
  int moved = 0;
  for (const std::string& stem : layout.earlier_episode_stems(video, part)) {
    const std::array<std::string, 4> earlier =
        EpisodeFiles::in_folder(folder, stem).renamed_files();
    for (std::size_t i = 0; i < earlier.size(); ++i) {
      if (earlier[i] != today[i] && ::access(earlier[i].c_str(), F_OK) == 0 &&
          move_to_free_name(earlier[i], today[i]))
        ++moved;
    }
  }
  return moved;
}

}  // namespace pelmora
