// What was downloaded for an episode, in its .nfo: the standard stream
// details block (<fileinfo><streamdetails>) that the media servers read,
// written in place of an earlier one just before </episodedetails>. The rest
// of the file keeps its bytes. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

struct EpisodeStreams {
  std::string description;  // "1080P60 HEVC 1920x1080", kept as a comment for people
  std::string video_codec;  // as the servers name it: "h264", "hevc", "av1"
  int width = 0;
  int height = 0;
  std::string audio_codec;  // "aac", "flac", "eac3"; empty without sound
};

// The nfo text with the block put in (or replaced); the text unchanged when it
// has no </episodedetails>.
std::string with_stream_details(std::string_view nfo, const EpisodeStreams& streams);

// The same on the file at `nfo_path`, written atomically; false when the file
// is missing, has no </episodedetails> or cannot be written.
bool write_stream_details(const std::string& nfo_path, const EpisodeStreams& streams);

}  // namespace pelmora
