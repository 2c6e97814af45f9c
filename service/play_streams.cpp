/*
 * Parses a play answer into tracks. video_track and audio_track each read one JSON object, and
 * track_urls gathers its addresses without repeats. parse_play_streams walks "dash" first and
 * keeps only tracks that have an address. When the DASH part yields no video track, the audio
 * already collected is discarded and the single-file "durl" list is read instead.
 */
#include "service/play_streams.h"

#include <algorithm>
#include <cmath>

#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr int kJsonArray = 5;
constexpr int kJsonObject = 4;

// Non-finite values and magnitudes of 1e9 or more become 0, which keeps the int cast in range;
// 1080.0 gives 1080.
int whole_number(const JsonDoc& doc, std::string_view path) {
  const double value = doc.get_number(path);
  return std::isfinite(value) && std::abs(value) < 1e9 ? static_cast<int>(value) : 0;
}

// Only positive values below 9e15 are kept; zero, negatives and larger values give 0.
std::int64_t big_number(const JsonDoc& doc, std::string_view path) {
  const double value = doc.get_number(path);
  return std::isfinite(value) && value > 0 && value < 9e15 ? static_cast<std::int64_t>(value) : 0;
}

// The first of the two spellings the answers use that is present.
std::string either_text(const JsonDoc& doc, std::string_view camel, std::string_view snake) {
  // An empty text in the first spelling counts as absent, so the second one is read.
  std::string text = doc.get_text(camel);
  return text.empty() ? doc.get_text(snake) : text;
}

// A linear search keeps the first-seen order and drops later repeats and empty texts.
void add_url(std::vector<std::string>& urls, std::string url) {
  if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end())
    urls.push_back(std::move(url));
}

// The main address, then each backup of both spellings, repeats once.
std::vector<std::string> track_urls(const JsonDoc& track, std::string_view main_camel,
                                    std::string_view main_snake, std::string_view backup_camel,
                                    std::string_view backup_snake) {
  std::vector<std::string> urls;
  add_url(urls, either_text(track, main_camel, main_snake));
  // Both backup spellings are walked, and a URL listed in both is kept once. A field that is not
  // an array is skipped.
  for (std::string_view list : {backup_camel, backup_snake}) {
    if (track.type_of(list) != kJsonArray)
      continue;
    const int count = track.count(list);
    for (int i = 0; i < count; ++i) add_url(urls, track.get_element_text(list, i, true));
  }
  return urls;
}

VideoTrack video_track(const JsonDoc& track) {
  VideoTrack video;
  video.quality = whole_number(track, "id");
  video.codec = whole_number(track, "codecid");
  video.urls = track_urls(track, "baseUrl", "base_url", "backupUrl", "backup_url");
  video.bandwidth = big_number(track, "bandwidth");
  video.width = whole_number(track, "width");
  video.height = whole_number(track, "height");
  video.frame_rate = either_text(track, "frameRate", "frame_rate");
  video.codecs = track.get_text("codecs");
  return video;
}

AudioTrack audio_track(const JsonDoc& track, AudioKind kind) {
  AudioTrack audio;
  audio.id = whole_number(track, "id");
  audio.kind = kind;
  audio.urls = track_urls(track, "baseUrl", "base_url", "backupUrl", "backup_url");
  audio.bandwidth = big_number(track, "bandwidth");
  audio.codecs = track.get_text("codecs");
  return audio;
}

void add_audio_list(const JsonDoc& dash, std::string_view path, AudioKind kind,
                    std::vector<AudioTrack>& out) {
  if (dash.type_of(path) != kJsonArray)
    return;
  const int count = dash.count(path);
  for (int i = 0; i < count; ++i) {
    // An audio track with no address at all is dropped.
    AudioTrack audio = audio_track(dash.get_element_object(path, i), kind);
    if (!audio.urls.empty())
      out.push_back(std::move(audio));
  }
}

}  // namespace

PlayStreams parse_play_streams(std::string_view answer_text) {
  PlayStreams streams;
  JsonDoc answer;
  if (!answer.parse(answer_text))
    return streams;
  // Tracks are read from "data" when it is an object, otherwise from "result" whatever its type.
  const std::string root = answer.type_of("data") == kJsonObject ? "data" : "result";
  const JsonDoc data = answer.get_object(root);
  if (data.type_of("dash") == kJsonObject) {
    const JsonDoc dash = data.get_object("dash");
    if (dash.type_of("video") == kJsonArray) {
      const int count = dash.count("video");
      for (int i = 0; i < count; ++i) {
        VideoTrack video = video_track(dash.get_element_object("video", i));
        // A video track needs both an address and a positive quality id.
        if (!video.urls.empty() && video.quality > 0)
          streams.video.push_back(std::move(video));
      }
    }
    add_audio_list(dash, "audio", AudioKind::kAac, streams.audio);
    // "flac.audio" is one track, not a list; null when the video has none.
    if (dash.type_of("flac.audio") == kJsonObject) {
      AudioTrack flac = audio_track(dash.get_object("flac.audio"), AudioKind::kFlac);
      if (!flac.urls.empty())
        streams.audio.push_back(std::move(flac));
    }
    add_audio_list(dash, "dolby.audio", AudioKind::kDolby, streams.audio);
    // has_dash looks only at video, so audio found without any video is cleared before the durl
    // fallback.
    if (streams.has_dash())
      return streams;
    streams.audio.clear();
  }
  if (data.type_of("durl") == kJsonArray && data.count("durl") > 0) {
    const JsonDoc first = data.get_element_object("durl", 0);
    // Only the first durl entry is read. Its main address is "url" in both spellings, and here
    // "backup_url" is read before "backupUrl".
    streams.single_file_urls = track_urls(first, "url", "url", "backup_url", "backupUrl");
    streams.single_file_quality = whole_number(data, "quality");
  }
  return streams;
}

}  // namespace pelmora
