// Every name of the library, in one place: the series folder a video goes
// into and the files in it, the stem of each episode, every file beside an
// episode and every working file of a transfer or a join. No other code
// spells one of these suffixes or joins one to a path.
//
// Two kinds of rule live here:
// - What every layout shares: the suffixes; the files of a series folder
//   (tvshow.nfo, fanart.jpg, poster.jpg); the files of an episode stem
//   (EpisodeFiles: the episode in MP4 or Matroska, .nfo, .ass, .xml, .srt,
//   -thumb.jpg, the DASH track files); the working files of any target
//   (.part, .part.resume, .joining). The working-file rules are inline: the
//   media module (download/media/) links no library of ours and takes them
//   from this header alone.
// - What differs between layouts: LibraryLayout names the series folder of
//   a video and the stem of each of its episodes. PerVideoLayout is today's
//   library: a series folder per video, its parts the episodes of season 1.
//   Another layout is one more implementation of LibraryLayout.
//
// Names only: nothing here touches the file system. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora {

// --- The suffixes, each spelled here alone.

// The episode file, in the container its tracks were joined into.
inline constexpr std::string_view kMp4Suffix = ".mp4";
inline constexpr std::string_view kMatroskaSuffix = ".mkv";
// Beside the episode: its metadata, the danmaku subtitle and the comment XML
// it was made from, subtitles in SRT and the episode's picture.
inline constexpr std::string_view kNfoSuffix = ".nfo";
inline constexpr std::string_view kAssSuffix = ".ass";
inline constexpr std::string_view kXmlSuffix = ".xml";
inline constexpr std::string_view kSrtSuffix = ".srt";
inline constexpr std::string_view kAiSubtitleFlag = ".ai";
inline constexpr std::string_view kThumbSuffix = "-thumb.jpg";
// The DASH tracks while a part downloads: no media server takes them for an
// episode.
inline constexpr std::string_view kVideoTrackSuffix = ".video.m4s";
inline constexpr std::string_view kAudioTrackSuffix = ".audio.m4s";
// Working files of any target: a transfer's bytes before the rename and the
// record of the remote file they came from; a join's output before the
// rename (no media extension, so a server scanning meanwhile passes it by).
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kResumeRecordSuffix = ".part.resume";
inline constexpr std::string_view kJoiningSuffix = ".joining";

// The files of a series folder.
inline constexpr std::string_view kSeriesNfoName = "tvshow.nfo";
inline constexpr std::string_view kFanartName = "fanart.jpg";
inline constexpr std::string_view kPosterName = "poster.jpg";

// --- Working files, of any target path.

namespace layout_detail {
inline std::string joined(std::string_view head, std::string_view tail) {
  std::string out;
  out.reserve(head.size() + tail.size());
  out += head;
  out += tail;
  return out;
}
}  // namespace layout_detail

// "<target>.part": the temporary file a transfer writes before the rename.
inline std::string part_path_for(std::string_view target) {
  return layout_detail::joined(target, kPartSuffix);
}
// "<target>.part.resume": the record of the remote file behind the .part.
inline std::string resume_record_path_for(std::string_view target) {
  return layout_detail::joined(target, kResumeRecordSuffix);
}
// "<output>.joining": the file a join writes before the rename.
inline std::string joining_path_for(std::string_view output) {
  return layout_detail::joined(output, kJoiningSuffix);
}

// --- The files of a series folder (`folder` without a trailing "/").

std::string series_nfo_path(std::string_view folder);
std::string fanart_path(std::string_view folder);
std::string poster_path(std::string_view folder);

// --- The files of an episode.

enum class EpisodeContainer { kMp4, kMatroska };

// Every container, in the order an episode already in place is looked for.
inline constexpr std::array<EpisodeContainer, 2> kEpisodeContainers = {EpisodeContainer::kMp4,
                                                                       EpisodeContainer::kMatroska};

// ".mp4" or ".mkv".
constexpr std::string_view container_extension(EpisodeContainer container) {
  return container == EpisodeContainer::kMp4 ? kMp4Suffix : kMatroskaSuffix;
}

// Where a subtitle came from: the uploader's own, or made by the service's
// speech recognition (flagged ".ai" in the name).
enum class SubtitleOrigin { kUploader, kAi };

// The files of one episode, from its stem path: the series folder, "/" and
// the stem a layout gave. A value; copying it copies one string.
class EpisodeFiles {
 public:
  EpisodeFiles() = default;
  explicit EpisodeFiles(std::string stem_path) : stem_path_(std::move(stem_path)) {}

  // The episode whose stem is `stem` in `folder` (no trailing "/").
  static EpisodeFiles in_folder(std::string_view folder, std::string_view stem);
  // The episode of `path`, one of its files whose suffix is a single
  // extension (the episode file, .nfo, .ass, .xml): the last extension goes,
  // as std::filesystem counts one; a path without one is the stem itself.
  static EpisodeFiles of_file(std::string_view path);
  // The episode whose file `path` ends in `suffix` (such as kAssSuffix),
  // ASCII letter case ignored, as a walk of the library finds "X.ASS" too;
  // nullopt when it does not.
  static std::optional<EpisodeFiles> of_sibling(std::string_view path, std::string_view suffix);

  // The folder, "/" and the stem: what every file of the episode starts with.
  const std::string& stem_path() const { return stem_path_; }

  // "<stem>.mp4" or "<stem>.mkv".
  std::string episode_file(EpisodeContainer container = EpisodeContainer::kMp4) const;
  std::string nfo() const;  // "<stem>.nfo"
  std::string ass() const;  // "<stem>.ass": the danmaku subtitle
  std::string xml() const;  // "<stem>.xml": the comment file the .ass was made from
  // "<stem>.<language>.srt", "<stem>.<language>.ai.srt" for a subtitle of
  // speech recognition. The language is a token such as "zh-CN": only ASCII
  // letters, digits, "-" and "_" are kept of it, and "und" (undetermined)
  // stands for one with none of these.
  std::string srt(std::string_view language,
                  SubtitleOrigin origin = SubtitleOrigin::kUploader) const;
  std::string thumb() const;        // "<stem>-thumb.jpg": the episode's picture
  std::string video_track() const;  // "<stem>.video.m4s"
  std::string audio_track() const;  // "<stem>.audio.m4s"

  // The files of an episode that earlier versions named (MP4 only, before
  // Matroska): the MP4, .nfo, .ass and .xml, which move together when a
  // stem of an earlier version is renamed to today's (episode_rename.h).
  std::array<std::string, 4> renamed_files() const;

  bool operator==(const EpisodeFiles&) const = default;

 private:
  std::string with(std::string_view suffix) const;

  std::string stem_path_;
};

// --- What differs between layouts.

// What a layout may name a video's series folder and episodes after.
struct VideoNaming {
  std::string_view title;
  std::string_view bvid;
};

// One part of a video.
struct PartNaming {
  std::string_view name;  // the part's own name
  int number = 1;         // its place among the video's parts, from 1 (k)
};

class LibraryLayout {
 public:
  // Bytes every episode stem leaves free of kNameByteLimit (255) for the
  // suffix that follows it: today the four of ".mp4", ".nfo", ".ass" and
  // ".xml". Every longer suffix passes the limit on a stem that was cut to
  // fit (".mp4.part" adds 9 bytes, a DASH track's resume record
  // ".video.m4s.part.resume" 22, an SRT name its language): raising this one
  // constant gives them room, and changes the names of those stems alone.
  static constexpr std::size_t kStemSuffixReserve = 4;

  virtual ~LibraryLayout() = default;

  // The name of the series folder `video` goes into (one path level, at most
  // kNameByteLimit bytes, never empty for a video with a BV id).
  virtual std::string series_folder_name(const VideoNaming& video) const = 0;
  // The name it goes into when that folder belongs to another series: one
  // that carries the series' own id, so that no other series claims it.
  virtual std::string series_folder_name_with_id(const VideoNaming& video) const = 0;
  // The stem of the episode of `part` of `video`: the name every file of the
  // episode starts with, at most kNameByteLimit - kStemSuffixReserve bytes.
  virtual std::string episode_stem(const VideoNaming& video, const PartNaming& part) const = 0;
  // Stems that earlier versions gave the same episode and that differ from
  // today's: their files are renamed to today's stem when the video is added
  // again (episode_rename.h). None by default.
  virtual std::vector<std::string> earlier_episode_stems(const VideoNaming& video,
                                                         const PartNaming& part) const;

  // The files of that episode in `series_folder` (no trailing "/").
  EpisodeFiles episode_files(std::string_view series_folder, const VideoNaming& video,
                             const PartNaming& part) const;

  // A grouping folder above the series folders (the partition, the
  // uploader): the name cleaned and fitted; empty when nothing is left.
  static std::string group_folder_name(std::string_view name);

 protected:
  // `name` cut at a character boundary so that `name` + `tail` leaves
  // kStemSuffixReserve bytes free.
  static std::string fit_stem(std::string_view name, std::string_view tail);
};

// Today's library: a series folder per video, named after its title (digits
// as Chinese numerals; the BV id when nothing is left), or after its title
// and " [<BV id>]" when another video has that folder. Episode stems are the
// cleaned part name + "S1E" + k, each season-episode pattern of the part name
// broken up ("PS5E3" gives "PS 5E3"), so that the servers take the "S1E<k>"
// for the episode's season and number.
class PerVideoLayout final : public LibraryLayout {
 public:
  std::string series_folder_name(const VideoNaming& video) const override;
  std::string series_folder_name_with_id(const VideoNaming& video) const override;
  std::string episode_stem(const VideoNaming& video, const PartNaming& part) const override;
  // The stem of versions before patterns were broken up: the cleaned part
  // name as it is + "S1E" + k, when it differs.
  std::vector<std::string> earlier_episode_stems(const VideoNaming& video,
                                                 const PartNaming& part) const override;
};

// The layout of callers that are given none: today's PerVideoLayout.
const LibraryLayout& per_video_layout();

}  // namespace pelmora
