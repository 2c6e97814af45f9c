#include "library/library_videos.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "library/library_layout.h"
#include "library/series_folder.h"

namespace pelmora {

namespace {

namespace fs = std::filesystem;

// Far above any nfo we write; a larger file is none of ours.
constexpr std::uintmax_t kNfoByteLimit = 1 << 20;

std::string small_file_text(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > kNfoByteLimit)
    return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The episode file is in place, in either container.
bool episode_in_place(const EpisodeFiles& episode) {
  for (const EpisodeContainer container : kEpisodeContainers) {
    if (is_file(episode.episode_file(container)))
      return true;
  }
  return false;
}

// Every episode nfo of the folder has its .mp4 or .mkv beside it.
bool episodes_complete(const fs::path& folder) {
  std::error_code error;
  int episodes = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != kNfoSuffix || path.filename() == kSeriesNfoName)
      continue;
    if (small_file_text(path).find("<episodedetails") == std::string::npos)
      continue;
    ++episodes;
    if (!episode_in_place(EpisodeFiles::of_file(path.string())))
      return false;
  }
  return !error && episodes > 0;
}

}  // namespace

std::map<std::string, LibraryVideo> find_library_videos(const std::string& root) {
  std::map<std::string, LibraryVideo> videos;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.filename() != kSeriesNfoName || !is_file(path))
      continue;
    std::string bvid = series_nfo_bvid(small_file_text(path));
    if (bvid.empty())
      continue;
    LibraryVideo video{path.parent_path().string(), episodes_complete(path.parent_path())};
    // Two folders naming one video: a complete one wins.
    auto [found, added] = videos.try_emplace(std::move(bvid), video);
    if (!added && !found->second.complete && video.complete)
      found->second = std::move(video);
  }
  return videos;
}

}  // namespace pelmora
