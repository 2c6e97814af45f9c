// What a media file holds, as libavformat reads it: container, duration and
// streams. Also how the program tells a real episode file from a leftover:
// a file that does not open as media, or has no stream, is not ok.
// Any thread, no shared state; FFmpeg's log stays off standard error. FFmpeg
// loads with the media module on the first call (download/media_module.h); a
// module that cannot be loaded makes every file not ok, with the reason.
#pragma once

#include <string>
#include <vector>

namespace pelmora {

enum class StreamKind { kVideo, kAudio, kOther };

struct MediaStream {
  StreamKind kind = StreamKind::kOther;
  std::string codec;  // as FFmpeg names it: "h264", "hevc", "av1", "aac", "flac", "eac3"...
  int width = 0;      // video only
  int height = 0;
  double frame_rate = 0;  // frames per second of a video stream; 0 when unknown
};

struct MediaInfo {
  bool ok = false;
  std::string error;   // why not ok
  std::string format;  // libavformat's name, e.g. "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
  double duration_seconds = 0;  // 0 when unknown
  std::vector<MediaStream> streams;
  std::string record;  // the file's "comment" tag (see TrackJoinOptions::record)

  // Streams of that kind.
  int count(StreamKind kind) const;
};

MediaInfo probe_media(const std::string& path);

}  // namespace pelmora
