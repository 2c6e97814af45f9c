/*
 * Picks the streams to download for a part and records the choice. choose_streams takes the single
 * file when there is no DASH, else best_video's track and the top-ranked audio track. record
 * writes the numbers as "key=value" items and parse_stream_record reads them back.
 * at_least_as_good compares such a stored choice with a fresh one to decide whether the download
 * stays.
 */
#include "service/stream_choice.h"

#include <charconv>
#include <tuple>

#include "web/http_text.h"

namespace pelmora {

namespace {

constexpr int kCodecOfSingleFiles = kCodecAvc;  // the service's MP4 files are H.264

// Audio ranked by what a listener gets: the lossless and Dolby tracks (which
// the account must be premium to be offered) above every AAC one.
auto audio_rank(const AudioTrack& audio) {
  // Tuples compare left to right: any non-AAC track beats every AAC one, then the higher id, then
  // the higher bandwidth.
  return std::make_tuple(audio.kind != AudioKind::kAac, audio.id, audio.bandwidth);
}

const VideoTrack* best_video(const std::vector<VideoTrack>& video, int ceiling,
                             const CodecOrder& order) {
  // 0 stands for none found yet, so qualities are taken to be positive.
  int quality = 0;
  int lowest = 0;
  for (const VideoTrack& track : video) {
    if (lowest == 0 || track.quality < lowest)
      lowest = track.quality;
    // With qualities 80, 64 and 32, ceiling 64 gives 64; ceiling 16 finds none, so the lowest, 32,
    // is used.
    if ((ceiling == kNoCeiling || track.quality <= ceiling) && track.quality > quality)
      quality = track.quality;
  }
  if (quality == 0)
    quality = lowest;
  // Rank: place of the codec in the order (all left-out codecs alike), then bandwidth.
  const VideoTrack* best = nullptr;
  for (const VideoTrack& track : video) {
    if (track.quality != quality)
      continue;
    // The smaller tuple wins: lower codec rank, then, through the negated bandwidth, the higher
    // bandwidth; a tie keeps the earlier track.
    if (best == nullptr || std::make_tuple(codec_rank(order, track.codec), -track.bandwidth) <
                               std::make_tuple(codec_rank(order, best->codec), -best->bandwidth))
      best = &track;
  }
  return best;
}

}  // namespace

std::string StreamChoice::record() const {
  return "q=" + std::to_string(quality) + ";c=" + std::to_string(codec) +
         ";a=" + std::to_string(audio) + ";w=" + std::to_string(width) +
         ";h=" + std::to_string(height);
}

std::string StreamChoice::description() const {
  const std::string_view quality_name = quality_text(quality);
  std::string text =
      quality_name.empty() ? "q" + std::to_string(quality) : std::string(quality_name);
  if (const std::string_view codec_name = codec_text(codec); !codec_name.empty())
    text += " " + std::string(codec_name);
  if (width > 0 && height > 0)
    text += " " + std::to_string(width) + "x" + std::to_string(height);
  return text;
}

std::optional<StreamChoice> parse_stream_record(std::string_view record) {
  StreamChoice choice;
  for (std::string_view item : split_text(record, ";")) {
    item = trim_spaces(item);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = item.substr(0, equals);
    const std::string_view text = item.substr(equals + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty, non-numeric, partly numeric or negative values are skipped as if missing; a repeated
    // key keeps its last value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
      continue;
    if (key == "q")
      choice.quality = value;
    else if (key == "c")
      choice.codec = value;
    else if (key == "a")
      choice.audio = value;
    else if (key == "w")
      choice.width = value;
    else if (key == "h")
      choice.height = value;
  }
  if (choice.quality <= 0)
    return std::nullopt;
  return choice;
}

StreamChoice choose_streams(const PlayStreams& streams, int ceiling, const CodecOrder& order) {
  StreamChoice choice;
  if (!streams.has_dash()) {
    if (streams.single_file_urls.empty())
      return choice;
    choice.quality = streams.single_file_quality;
    // A single file has a fixed codec; width, height and audio stay 0.
    choice.codec = kCodecOfSingleFiles;
    choice.single_file = true;
    choice.video_urls = streams.single_file_urls;
    return choice;
  }
  const VideoTrack* video = best_video(streams.video, ceiling, order);
  choice.quality = video->quality;
  choice.codec = video->codec;
  choice.width = video->width;
  choice.height = video->height;
  choice.video_urls = video->urls;
  const AudioTrack* best_audio = nullptr;
  for (const AudioTrack& audio : streams.audio) {
    // Strict ">" keeps the first of equally ranked tracks.
    if (best_audio == nullptr || audio_rank(audio) > audio_rank(*best_audio))
      best_audio = &audio;
  }
  if (best_audio != nullptr) {
    choice.audio = best_audio->id;
    choice.audio_urls = best_audio->urls;
  }
  return choice;
}

bool at_least_as_good(const StreamChoice& have, const StreamChoice& would_choose,
                      const CodecOrder& order) {
  // Quality decides first: having 116 against 80 keeps the download, having 64 against 80 does
  // not; at equal quality an equal codec or one ranked no later is kept.
  if (have.quality != would_choose.quality)
    return have.quality > would_choose.quality;
  return have.codec == would_choose.codec ||
         codec_rank(order, have.codec) <= codec_rank(order, would_choose.codec);
}

}  // namespace pelmora
