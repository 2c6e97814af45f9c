// choose_container and join_tracks as the FFmpeg module does them, with
// libavformat: what download/track_join.h forwards to once the module is
// loaded, with the same results. Any thread.
#pragma once

#include <string>

#include "download/track_join.h"

namespace pelmora::av {

ContainerChoice choose_container(const std::string& video_path, const std::string& audio_path);

TrackJoinResult join_tracks(const std::string& video_path, const std::string& audio_path,
                            const std::string& output_path, const TrackJoinOptions& options);

}  // namespace pelmora::av
