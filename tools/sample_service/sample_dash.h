// The sample service's DASH tracks (data/dash: one fragmented MP4 per quality
// and codec, one per audio quality) and the "data" of a DASH play answer
// that lists them the way the service does. Loaded once, then read-only:
// any thread may read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_service/sample_catalog.h"

namespace pelmora {

struct DashTrack {
  int id = 0;        // quality (16 .. 120) or audio quality (30216, 30232, 30280)
  std::string file;  // "80-avc.m4s", "30280.m4s"
  int codecid = 0;   // 7 AVC, 12 HEVC, 13 AV1; 0 for audio
  std::string codecs;
  int width = 0;
  int height = 0;
  std::string frame_rate;  // empty for audio
  std::uint64_t size = 0;
  std::uint64_t bandwidth = 0;  // bits a second
  // Byte ranges "first-last": the header (ftyp + moov) and the box after it.
  std::string initialization;
  std::string index_range;
};

// What a play call asks and may have.
struct DashAsk {
  std::string files_base;  // "{origin}/video-files/"
  std::string part;        // "<aid>-<cid>"
  int duration_s = 0;
  int fnval = 16;
  bool fourk = false;
  int qn = 0;        // 0: the default (64 logged in, 32 logged out)
  int allowed = 32;  // the highest quality the caller may have
  bool logged_in = false;
};

class DashTracks {
 public:
  // Reads the track files of `dash_dir`; false with `error` set when one is
  // missing or not an MP4 file.
  bool load(const std::filesystem::path& dash_dir, std::string& error);
  const std::vector<DashTrack>& video() const { return video_; }  // best first
  const std::vector<DashTrack>& audio() const { return audio_; }  // in the service's order
  // The track of this file name, or nullptr.
  const DashTrack* find(std::string_view file) const;

 private:
  std::vector<DashTrack> video_;
  std::vector<DashTrack> audio_;
};

// The "data" member of a play answer in DASH form: every quality of the video
// in accept_quality and support_formats; in dash.video each track up to
// `allowed` (the lowest always), AV1 only with fnval bit 2048 and 4K only with
// fourk=1 and fnval bit 128; every audio track.
SampleJson dash_play_data(const DashTracks& tracks, const DashAsk& ask);

// fnval bits of the play call.
inline constexpr int kFnvalDash = 16;

// A track's primary address is on files_base + "dash/<aid>-<cid>/<file>", its
// backups on files_base + "<folder>/dash/<aid>-<cid>/<file>" for each folder.
inline constexpr std::string_view kDashBackupFolders[] = {"mirror1", "mirror2"};

}  // namespace pelmora
