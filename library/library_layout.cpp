/*
 * Turns a series folder and an episode stem into the paths the library uses, and holds the rules
 * of today's layout. A path is the folder, "/" and a name, or a stem path plus a suffix through
 * layout_detail::joined; EpisodeFiles keeps one stem path and derives each sibling from it.
 * PerVideoLayout cleans a name, then fits it with fit_name or fit_stem so that a stem leaves
 * kStemSuffixReserve bytes for its suffix. earlier_episode_stems rebuilds the stem without
 * breaking up patterns, so episode_rename can find the old files.
 */
#include "library/library_layout.h"

#include <filesystem>

#include "library/library_names.h"
#include "web/http_text.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

using layout_detail::joined;

std::string path_in(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  out += '/';
  out += name;
  return out;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         ascii_lower(text.substr(text.size() - suffix.size())) == ascii_lower(suffix);
}

// Other characters are dropped, not replaced: "zh CN" gives "zhCN".
std::string language_token(std::string_view language) {
  std::string token;
  for (const char c : language) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_')
      token += c;
  }
  return token.empty() ? std::string("und") : token;
}

// k is written without padding: part 12 gives "S1E12".
std::string episode_tag(int k) {
  return "S1E" + std::to_string(k);
}

}  // namespace

std::string series_nfo_path(std::string_view folder) {
  return path_in(folder, kSeriesNfoName);
}

std::string fanart_path(std::string_view folder) {
  return path_in(folder, kFanartName);
}

std::string poster_path(std::string_view folder) {
  return path_in(folder, kPosterName);
}

EpisodeFiles EpisodeFiles::in_folder(std::string_view folder, std::string_view stem) {
  return EpisodeFiles(path_in(folder, stem));
}

EpisodeFiles EpisodeFiles::of_file(std::string_view path) {
  // Only the last extension goes: "/a/Ep S1E2.nfo" gives "/a/Ep S1E2".
  return EpisodeFiles(std::filesystem::path(path).replace_extension().string());
}

std::optional<EpisodeFiles> EpisodeFiles::of_sibling(std::string_view path,
                                                     std::string_view suffix) {
  if (!ends_with_ignoring_case(path, suffix))
    return std::nullopt;
  // The cut is by length, so the path keeps its own case: "/a/X.ASS" with ".ass" gives "/a/X".
  return EpisodeFiles(std::string(path.substr(0, path.size() - suffix.size())));
}

std::string EpisodeFiles::with(std::string_view suffix) const {
  return joined(stem_path_, suffix);
}

std::string EpisodeFiles::episode_file(EpisodeContainer container) const {
  return with(container_extension(container));
}

std::string EpisodeFiles::nfo() const {
  return with(kNfoSuffix);
}

std::string EpisodeFiles::ass() const {
  return with(kAssSuffix);
}

std::string EpisodeFiles::xml() const {
  return with(kXmlSuffix);
}

std::string EpisodeFiles::srt(std::string_view language, SubtitleOrigin origin) const {
  // For the stem path "/a/Ep S1E2", "zh-CN" and kAi this builds "/a/Ep S1E2.zh-CN.ai.srt".
  std::string path = with(".");
  path += language_token(language);
  if (origin == SubtitleOrigin::kAi)
    path += kAiSubtitleFlag;
  path += kSrtSuffix;
  return path;
}

std::string EpisodeFiles::thumb() const {
  return with(kThumbSuffix);
}

std::string EpisodeFiles::video_track() const {
  return with(kVideoTrackSuffix);
}

std::string EpisodeFiles::audio_track() const {
  return with(kAudioTrackSuffix);
}

std::array<std::string, 4> EpisodeFiles::renamed_files() const {
  // rename_earlier_episode pairs entries by index, so the old and new arrays must both come from
  // here, in this order.
  return {episode_file(EpisodeContainer::kMp4), nfo(), ass(), xml()};
}

std::vector<std::string> LibraryLayout::earlier_episode_stems(const VideoNaming&,
                                                              const PartNaming&) const {
  // The base layout has no earlier names, so renaming does nothing for it.
  return {};
}

EpisodeFiles LibraryLayout::episode_files(std::string_view series_folder, const VideoNaming& video,
                                          const PartNaming& part) const {
  return EpisodeFiles::in_folder(series_folder, episode_stem(video, part));
}

std::string LibraryLayout::group_folder_name(std::string_view name) {
  // The empty tail and the default limit give a group folder the full 255 bytes.
  return fit_name(clean_file_name(name), "");
}

std::string LibraryLayout::fit_stem(std::string_view name, std::string_view tail) {
  // The tail is kept whole and the name cut, to at most 255 - 4 = 251 bytes in all.
  return fit_name(name, tail, kNameByteLimit - kStemSuffixReserve);
}

std::string PerVideoLayout::series_folder_name(const VideoNaming& video) const {
  const std::string cleaned = clean_file_name(video.title, true);
  // A title that cleans to nothing falls back to the cleaned BV id.
  return fit_name(cleaned.empty() ? clean_file_name(video.bvid) : cleaned, "");
}

std::string PerVideoLayout::series_folder_name_with_id(const VideoNaming& video) const {
  const std::string cleaned = clean_file_name(video.title, true);
  const std::string id = clean_file_name(video.bvid);
  // The id goes in as the tail, so a long title gives up bytes and " [id]" always survives the
  // cut.
  return fit_name(cleaned.empty() ? id : cleaned, " [" + id + "]");
}

std::string PerVideoLayout::episode_stem(const VideoNaming&, const PartNaming& part) const {
  // The stem depends on the part alone. If cleaning keeps "PS5E3测评" as it is, part 4 gives "PS
  // 5E3测评S1E4"; the cut applies only past 251 bytes.
  return fit_stem(without_episode_pattern(clean_file_name(part.name)), episode_tag(part.number));
}

std::vector<std::string> PerVideoLayout::earlier_episode_stems(const VideoNaming& video,
                                                               const PartNaming& part) const {
  // The same steps without breaking up patterns; for a name without a pattern both stems agree,
  // and no rename is asked for.
  std::string earlier = fit_stem(clean_file_name(part.name), episode_tag(part.number));
  if (earlier == episode_stem(video, part))
    return {};
  return {std::move(earlier)};
}

const LibraryLayout& per_video_layout() {
  // A function-local static: built once on the first call, even with concurrent first calls, and
  // alive for the rest of the program.
  static const PerVideoLayout layout;
  return layout;
}

}  // namespace pelmora
