// Joins the separately downloaded video and audio tracks of a video part (DASH
// ".m4s", fragmented MP4, or any file libavformat reads) into one episode file
// by stream copy: packets are never decoded or encoded.
//
// MP4 when the MP4 muxer takes every stream (HEVC tagged "hvc1", as Apple and
// TV clients want it), with its index before the media data so a television
// can stream it; Matroska otherwise. The file is written under
// "<output>.joining", synced and renamed onto the output only when complete:
// a failed or canceled join removes it and leaves an existing output and the
// tracks as they were.
//
// Any thread; several joins may run at once (one per output path: a second
// join onto a path being joined fails with kBusy). FFmpeg's log stays off
// standard error. Failures are results. FFmpeg loads with the media module
// on the first call (download/media_module.h); a module that cannot be
// loaded fails choose_container and join_tracks with kMux and the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// EpisodeContainer and its container_extension.
#include "library/library_layout.h"

namespace pelmora {

enum class JoinError {
  kNone,
  kOpenTrack,  // a track is missing or does not open as media
  kBadTrack,   // a track is cut or corrupt, or lacks the stream it should carry
  kBusy,       // another join writes the same output
  kMux,        // the muxer refused the streams or a packet, or FFmpeg cannot be loaded
  kWrite,      // creating, writing, syncing or renaming the file failed
  kCanceled,   // the cancel function asked to stop
};

struct ContainerChoice {
  bool ok = false;
  std::string error;  // why the tracks could not be read
  JoinError kind = JoinError::kNone;
  EpisodeContainer container = EpisodeContainer::kMp4;
};

// The container join_tracks writes for these tracks, so the caller can name
// the episode before joining. An empty audio path means video only.
ContainerChoice choose_container(const std::string& video_path, const std::string& audio_path);

struct TrackJoinOptions {
  // Asked between packets; true ends the join as kCanceled.
  std::function<bool()> cancel;
  // Kept as the file's "comment" tag (MediaInfo::record reads it back); none
  // when empty.
  std::string record;
};

struct TrackJoinResult {
  bool ok = false;
  std::string error;  // a short reason when not ok
  JoinError kind = JoinError::kNone;
  EpisodeContainer container = EpisodeContainer::kMp4;
  int64_t bytes = 0;  // size of the output when ok
};

// Writes the episode to `output_path` in the container choose_container
// names, whatever the path's extension. An empty audio path means video only.
TrackJoinResult join_tracks(const std::string& video_path, const std::string& audio_path,
                            const std::string& output_path, const TrackJoinOptions& options = {});

}  // namespace pelmora
