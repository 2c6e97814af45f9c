/*
 * Puts a stream details block into an episode nfo, just before its last </episodedetails>.
 * with_stream_details works on text alone: it finds that end tag, removes a block of ours that
 * ends right before it and inserts a new one built by block. write_stream_details reads the file,
 * requires the end tag and hands the result to write_file_atomically.
 */
#include "library/episode_streams_nfo.h"

#include <fstream>
#include <iterator>

#include "library/series_nfo.h"
#include "web/file_write.h"

namespace pelmora {

namespace {

constexpr std::string_view kEnd = "</episodedetails>";
// A later call recognises an earlier block by these exact bytes, so block must open and close with
// them.
constexpr std::string_view kBlockStart = "  <fileinfo>";
constexpr std::string_view kBlockEnd = "</fileinfo>\r\n";

std::string element(std::string_view indent, std::string_view name, std::string_view value) {
  return std::string(indent) + "<" + std::string(name) + ">" + xml_escape(value) + "</" +
         std::string(name) + ">\r\n";
}

std::string block(const EpisodeStreams& streams) {
  std::string text(kBlockStart);
  text += "\r\n";
  if (!streams.description.empty()) {
    // "--" may not appear in a comment.
    std::string shown = streams.description;
    // The search restarts from the start after each change, so runs collapse too: "a---b" gives
    // "a- -b", which holds no "--".
    for (std::size_t at = shown.find("--"); at != std::string::npos; at = shown.find("--"))
      shown.replace(at, 2, "- ");
    text += "    <!-- " + shown + " -->\r\n";
  }
  text += "    <streamdetails>\r\n      <video>\r\n";
  text += element("        ", "codec", streams.video_codec);
  // A size is written only when both sides are positive, so an unknown resolution of 0 leaves
  // width and height out.
  if (streams.width > 0 && streams.height > 0) {
    text += element("        ", "width", std::to_string(streams.width));
    text += element("        ", "height", std::to_string(streams.height));
  }
  text += "      </video>\r\n";
  if (!streams.audio_codec.empty()) {
    text += "      <audio>\r\n";
    text += element("        ", "codec", streams.audio_codec);
    text += "      </audio>\r\n";
  }
  // The two trailing spaces indent kBlockEnd to line up with kBlockStart.
  text += "    </streamdetails>\r\n  ";
  text += kBlockEnd;
  return text;
}

}  // namespace

std::string with_stream_details(std::string_view nfo, const EpisodeStreams& streams) {
  std::string text(nfo);
  // rfind picks the last end tag, so text before it is never touched.
  const std::size_t end = text.rfind(kEnd);
  if (end == std::string::npos)
    return text;
  // An earlier block (ours: it starts a line and ends before the end tag) goes.
  const std::size_t old_start = text.rfind(kBlockStart, end);
  const std::size_t old_end = text.rfind(kBlockEnd, end);
  std::size_t insert_at = end;
  // A block counts as ours only when its "</fileinfo>\r\n" ends exactly at the end tag; otherwise
  // the new block is added beside whatever is there.
  if (old_start != std::string::npos && old_end != std::string::npos && old_start < old_end &&
      old_end + kBlockEnd.size() == end) {
    text.erase(old_start, end - old_start);
    insert_at = old_start;
  }
  text.insert(insert_at, block(streams));
  return text;
}

bool write_stream_details(const std::string& nfo_path, const EpisodeStreams& streams) {
  std::ifstream in(nfo_path, std::ios::binary);
  if (!in)
    return false;
  const std::string nfo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (nfo.rfind(kEnd) == std::string::npos)
    return false;
  return write_file_atomically(nfo_path, with_stream_details(nfo, streams));
}

}  // namespace pelmora
