// A video part served as separate video and audio tracks: both are fetched
// as two transfers of one task, each into a track file beside the episode
// (EpisodeFiles::video_track, audio_track) with everything a transfer has
// (one writer, resume, completeness), the backup addresses of a track tried
// in turn when an address fails; then they are joined into the episode
// without re-encoding. The row sees one transfer: its size, progress and
// speed count both tracks, it reads "正在合并" while they are joined, and
// "合并失败" when the join failed. The track files go only once the episode
// is complete; after a failed join they stay, so the next attempt joins them
// without fetching them again (a track whose file already has the remote
// length is not fetched).
//
// Runs on the task's thread; the reports go to the task's callback: one
// started, progress, one finished. Failures are results.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/transfer_result.h"
#include "library/library_layout.h"

namespace pelmora {

struct TaskStart;
class DoneEvent;

struct TrackSource {
  std::vector<std::string> addresses;  // the first choice, then its backups
  std::string path;                    // the track file
};

struct EpisodeTracks {
  TrackSource video;
  TrackSource audio;     // no address: the part has no sound track
  EpisodeFiles episode;  // the episode's files, the one joined among them
  std::string record;    // the stream choice, kept in the episode file
  // Called on the task thread once the episode is complete, before the
  // finished report, with its path (".mp4", or ".mkv" when MP4 cannot hold
  // the tracks). May be empty.
  std::function<void(const std::string& episode_path)> on_joined;
};

inline constexpr const char* kStatusJoining = "正在合并";
inline constexpr const char* kStatusJoinFailed = "合并失败";

// The task's transfer options (referer, identity, limits, pump, disk) and its
// transfer factory serve every track; task.address and task.video_path are not used.
TransferResult run_episode_tracks(const TaskStart& task, const EpisodeTracks& tracks,
                                  const std::shared_ptr<DoneEvent>& done_event,
                                  const std::atomic<bool>* stop_requested);

}  // namespace pelmora
