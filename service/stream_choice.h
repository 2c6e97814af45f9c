// Which of a part's streams to download: the best picture the ceiling allows
// in the preferred codec, and the best sound. The choice leaves a short record
// to keep beside the episode ("q=116;c=12;a=30280;w=1920;h=1080"), so that a
// later run can tell whether the settings of the day would get a better
// picture. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/play_streams.h"
#include "service/stream_quality.h"

namespace pelmora {

struct StreamChoice {
  int quality = 0;  // 0: nothing to download
  int codec = 0;
  int audio = 0;  // the audio track's id; 0 without a separate audio track
  int width = 0;
  int height = 0;
  bool single_file = false;             // one file with picture and sound (no DASH)
  std::vector<std::string> video_urls;  // the address to try first, then backups
  std::vector<std::string> audio_urls;  // empty: the video has no separate sound

  bool empty() const { return video_urls.empty(); }
  // "q=116;c=12;a=30280;w=1920;h=1080"
  std::string record() const;
  // "1080P60 HEVC 1920x1080": quality, codec and size as far as known.
  std::string description() const;
};

// The record's numbers back (addresses stay empty); keys in any order,
// unknown keys passed over, a missing one 0. nullopt without a valid "q".
std::optional<StreamChoice> parse_stream_record(std::string_view record);

// The best video quality at or under the ceiling (the lowest offered when
// none is), in the first codec of `order` that has it (else any codec it
// has), the highest bandwidth of those; with the best audio: Hi-Res and
// Dolby above AAC, then by id and bandwidth. A part without DASH gives its
// single file. Empty when the streams offer nothing.
StreamChoice choose_streams(const PlayStreams& streams, int ceiling, const CodecOrder& order);

// Whether an episode downloaded as `have` may stay although the settings of
// the day would choose `would_choose`: a better picture (a higher quality id)
// is kept even under a lowered ceiling, a worse one is not; at the same
// quality a codec `order` puts no later than the chosen one is kept. Sound
// and size do not count.
bool at_least_as_good(const StreamChoice& have, const StreamChoice& would_choose,
                      const CodecOrder& order);

}  // namespace pelmora
