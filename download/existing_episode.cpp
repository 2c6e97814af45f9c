#include "download/existing_episode.h"

#include <filesystem>

#include "download/media_probe.h"
#include "download/track_join.h"

namespace pelmora {

std::string path_without_extension(std::string_view video_path) {
  return std::filesystem::path(video_path).replace_extension().string();
}

ExistingEpisode find_existing_episode(std::string_view episode_stem) {
  ExistingEpisode found;
  for (const EpisodeContainer container : {EpisodeContainer::kMp4, EpisodeContainer::kMatroska}) {
    const std::string path = std::string(episode_stem) + container_extension(container);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      continue;
    const MediaInfo info = probe_media(path);
    // A file that does not open as media (cut, or no video at all) is no
    // episode: a download replaces it once it is complete.
    if (!info.ok || info.count(StreamKind::kVideo) == 0)
      continue;
    found.path = path;
    found.choice = parse_stream_record(info.record);
    if (found.choice) {
      found.description = found.choice->description();
    } else {
      for (const MediaStream& stream : info.streams) {
        if (stream.kind == StreamKind::kVideo && stream.width > 0) {
          found.description = std::to_string(stream.width) + "x" + std::to_string(stream.height);
          break;
        }
      }
    }
    return found;
  }
  return found;
}

}  // namespace pelmora
