// The streams of one video part as the play call lists them. A DASH answer
// ("data.dash") offers separate video tracks (one per quality and codec) and
// audio tracks (AAC in "audio", Hi-Res FLAC in "flac.audio", Dolby in
// "dolby.audio"), each with its address and backups; an answer without
// "dash" offers one file with picture and sound ("durl"). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct VideoTrack {
  int quality = 0;                // "id": the quality id (stream_quality.h)
  int codec = 0;                  // "codecid"
  std::vector<std::string> urls;  // baseUrl first, then the backups
  std::int64_t bandwidth = 0;     // as the answer gives it; only compared
  int width = 0;
  int height = 0;
  std::string frame_rate;  // as written: "29.970", "60"
  std::string codecs;      // "avc1.640032", "hev1.1.6.L150.90"
};

enum class AudioKind { kAac, kFlac, kDolby };

struct AudioTrack {
  int id = 0;  // 30216 64K, 30232 132K, 30280 192K, 30250 Dolby, 30251 Hi-Res
  AudioKind kind = AudioKind::kAac;
  std::vector<std::string> urls;
  std::int64_t bandwidth = 0;
  std::string codecs;  // "mp4a.40.2", "ec-3", "fLaC"
};

struct PlayStreams {
  std::vector<VideoTrack> video;
  std::vector<AudioTrack> audio;
  std::vector<std::string> single_file_urls;  // durl[0] and its backups, without dash
  int single_file_quality = 0;                // "data.quality" of such an answer
  bool has_dash() const { return !video.empty(); }
  bool empty() const { return video.empty() && single_file_urls.empty(); }
};

// The streams of a play answer's text ("data", or "result" as some answers
// name it); tracks without an address (or video ones without a quality) are
// left out. Empty for anything else.
PlayStreams parse_play_streams(std::string_view answer_text);

}  // namespace pelmora
