/*
 * Forwards both calls to the overloads that take a media module, passing the process-wide one from
 * media_module().
 */
#include "download/track_join.h"

#include "download/media_module.h"

namespace pelmora {

ContainerChoice choose_container(const std::string& video_path, const std::string& audio_path) {
  return choose_container(media_module(), video_path, audio_path);
}

TrackJoinResult join_tracks(const std::string& video_path, const std::string& audio_path,
                            const std::string& output_path, const TrackJoinOptions& options) {
  return join_tracks(media_module(), video_path, audio_path, output_path, options);
}

}  // namespace pelmora
