#include "download/existing_episode.h"

#include <filesystem>

#include "download/media_probe.h"

namespace pelmora {

ExistingEpisode find_existing_episode(const EpisodeFiles& episode) {
  ExistingEpisode found;
  for (const EpisodeContainer container : kEpisodeContainers) {
    const std::string path = episode.episode_file(container);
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
