/*
 * Prepares one video for the library and then hands its parts to a sink. prepare_video looks the
 * video up and keeps the parts that carry a cid. It picks the base folder through
 * series_base_folder and claims the series folder. For each part it renames earlier episode files,
 * writes any missing covers, subtitle and episode nfo, and records the episode path. commit_video
 * then reads that PreparedVideo back: it either shows the failure on the status line or asks the
 * sink for one row per part, building each task text with task_record_text. add_video runs the two
 * in that order, and commit_video relies on paths having one entry per part.
 */
#include "library/add_video.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "danmaku/comment_fetch.h"
#include "danmaku/comment_file.h"
#include "danmaku/danmaku_converter.h"
#include "library/cover_store.h"
#include "library/episode_rename.h"
#include "library/library_layout.h"
#include "library/series_folder.h"
#include "library/series_nfo.h"
#include "library/series_nfo_upgrade.h"
#include "library/tag_names.h"
#include "service/picture_fetch.h"
#include "service/service_session.h"
#include "web/file_write.h"
#include "web/json_doc.h"
#include "web/path_checks.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

// The error_code overload does not throw, and a failure to create the folders is ignored here.
void make_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
}

// An unreadable file gives empty bytes, which write_covers treats the same as having no cover.
Bytes read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grouping folder level; nothing when the name cleans to empty.
void append_level(std::string& base, std::string_view name) {
  const std::string cleaned = LibraryLayout::group_folder_name(name);
  if (cleaned.empty())
    return;
  // base already ends in "/", so each level adds one segment: base "/lib/" with a name that cleans
  // to "Music" gives "/lib/Music/".
  base += cleaned + "/";
  make_folders(base);
}

Bytes fetch_cover(const std::string& url, const std::string& identity_headers) {
  HttpGetResult cover = fetch_picture(url, identity_headers);
  // A failed fetch gives empty bytes, the same as no cover, so nothing is written and a later add
  // tries again.
  return cover.ok ? std::move(cover.body) : Bytes();
}

void write_covers(const VideoInfo& info, const std::string& poster_path,
                  const std::string& identity_headers, CoverStore* covers) {
  const bool have_fanart = file_exists(info.cover_path);
  // When both pictures are present there is no read and no fetch; every later part of the same
  // folder stops here once the first part has written both.
  if (have_fanart && file_exists(poster_path))
    return;
  Bytes cover;
  // An existing fanart is the source for a missing poster, so the two stay the same picture
  // without a fetch.
  if (have_fanart) {
    cover = read_whole_file(info.cover_path);
  } else if (covers != nullptr) {
    // Through the store, adds that share a cover address fetch it only once.
    cover = covers->cover(info.cover_url,
                          [&] { return fetch_cover(info.cover_url, identity_headers); });
  } else {
    cover = fetch_cover(info.cover_url, identity_headers);
  }
  if (cover.empty())
    return;
  // Each picture is written only when missing, so an existing fanart or poster is never
  // overwritten.
  if (!have_fanart)
    write_file_atomically(info.cover_path, cover);
  if (!file_exists(poster_path))
    write_file_atomically(poster_path, cover);
}

// A failed fetch, or an answer that is no comment file (an error page, a
// JSON error), writes neither file, so the next add or a refresh tries again.
void write_subtitle(const AddVideoOptions& options, const VideoInfo& info, const std::string& cid,
                    const std::string& xml_path) {
  HttpGetResult comments = fetch_comment_xml(cid, options.hosts, options.session);
  if (!comments.ok || !is_comment_file(comments.body))
    return;
  // If the raw XML cannot be written, the .ass is not written either; the subtitle then stays
  // missing, so the next add retries both.
  if (!write_file_atomically(xml_path, comments.body))
    return;
  // comments.body is moved into the converter and must not be read after this call.
  write_file_atomically(info.subtitle_path,
                        danmaku_to_ass(std::move(comments.body), cid, info.bvid, options.danmaku));
}

void write_if_missing(const std::string& path, std::string_view bytes) {
  if (!file_exists(path))
    write_file_atomically(path, bytes);
}

}  // namespace

std::string task_record_text(const VideoInfo& info, std::string_view cid, int row) {
  // Keys are set in the order the header lists; the row goes in as a number and everything else as
  // text.
  JsonDoc record;
  record.set_text(kTaskAid, info.aid);
  record.set_text(kTaskCid, cid);
  record.set_text(kTaskFolder, info.series_folder);
  record.set_text(kTaskVideoPath, info.video_path);
  record.set_text(kTaskCoverPath, info.cover_path);
  record.set_text(kTaskCoverUrl, info.cover_url);
  record.set_number(kTaskId, row);
  return record.to_text();
}

std::string series_base_folder(const AddVideoOptions& options, const VideoInfo& info) {
  std::string base = options.save_path;
  // A save path that is not an existing folder falls back to download_root, which already ends in
  // "/".
  if (directory_exists(base)) {
    if (base.back() != '/')
      base += '/';
  } else {
    base = options.download_root;
  }
  if (options.group_by_type)
    append_level(base, info.category);
  if (options.group_by_creator) {
    // Only the first creator names the folder: "A/B" gives "A", and with no slash npos keeps the
    // whole string.
    const std::size_t slash = info.creator_names.find('/');
    append_level(base, std::string_view(info.creator_names).substr(0, slash));
  }
  return base;
}

PreparedVideo prepare_video(std::string_view bvid, const AddVideoOptions& options) {
  PreparedVideo prepared;
  prepared.bvid = bvid;
  VideoInfo& info = prepared.info;
  info = lookup_video(
      bvid, {.hosts = options.hosts, .avatar_dir = options.avatar_dir, .session = options.session});
  // A lookup failure carries its text and code to commit_video, which shows it; no folder or file
  // is touched.
  if (!info.error_text.empty()) {
    prepared.error_text = info.error_text;
    prepared.error_code = info.error_code;
    return prepared;
  }
  // The folder's owner is told by its id, so a lookup always names one.
  if (info.bvid.empty())
    info.bvid = bvid;

  std::vector<VideoPart>& parts = prepared.parts;
  // Parts without a cid are dropped. If none is left, the result has no error and no parts, so
  // commit_video adds no rows.
  for (const VideoPart& part : info.parts) {
    if (!part.cid.empty())
      parts.push_back(part);
  }
  if (parts.empty())
    return prepared;

  // One folder for every part: it is decided once, by its tvshow.nfo.
  const auto series_nfo = [&] {
    // Tags that came with the lookup spare the tag call.
    const std::string tags = info.tag_names
                                 ? *info.tag_names
                                 : fetch_tag_names(info.bvid, options.hosts, options.session);
    return build_series_nfo(info, parts.front(),
                            {.tag_names = tags, .hosts = options.hosts, .genres = options.genres});
  };
  // The same layout names the claimed folder and every episode.
  const LibraryLayout& layout = options.layout != nullptr ? *options.layout : per_video_layout();
  const SeriesFolder folder = claim_series_folder(series_base_folder(options, info), info.title,
                                                  info.bvid, series_nfo, layout);
  if (folder.claim == FolderClaim::kNone) {
    // The status names the folder that was tried; clearing parts leaves no episodes for a folder
    // that was not claimed.
    prepared.error_text = std::string(kNoSeriesFolderStatus) + folder.path;
    parts.clear();
    return prepared;
  }
  info.series_folder = folder.path;
  // Only a reused folder is brought up to date, and the same nfo builder is handed to both the
  // claim and the upgrade.
  if (folder.claim == FolderClaim::kReused)
    upgrade_series_nfo(info.series_folder, info.bvid, series_nfo);
  // Pictures go as the browser does, never with the cookie.
  const std::string identity = options.session != nullptr ? options.session->identity_headers()
                                                          : browser_identity_headers(options.hosts);
  info.cover_path = fanart_path(info.series_folder);
  info.series_nfo_path = series_nfo_path(info.series_folder);

  const VideoNaming video{.title = info.title, .bvid = info.bvid};
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const VideoPart& part = parts[index];
    // Numbers count only the kept parts, so a part dropped for lacking a cid shifts the parts
    // after it down by one.
    const int k = static_cast<int>(index) + 1;
    const PartNaming naming{.name = part.name, .number = k};
    // Runs before the checks below, which look for the files under their current names.
    rename_earlier_episode(info.series_folder, layout, video, naming);
    const EpisodeFiles files = layout.episode_files(info.series_folder, video, naming);
    // info carries this part's paths for write_covers, write_subtitle and the episode nfo; the
    // next part overwrites them.
    info.video_path = files.episode_file(EpisodeContainer::kMp4);
    info.subtitle_path = files.ass();

    write_covers(info, poster_path(info.series_folder), identity, options.covers);
    // An existing subtitle is kept, and only a missing one triggers the comment fetch.
    if (!file_exists(info.subtitle_path))
      write_subtitle(options, info, part.cid, files.xml());
    write_if_missing(files.nfo(), build_episode_nfo(info, part, k));
    // One push per part keeps paths index-aligned with parts, which commit_video depends on.
    prepared.paths.push_back(info.video_path);
  }
  return prepared;
}

AddVideoResult commit_video(PreparedVideo& prepared, AddVideoSink& sink) {
  AddVideoResult result;
  // A prepared failure adds no rows and only shows its text.
  if (!prepared.error_text.empty()) {
    sink.show_status(prepared.error_text);
    result.error_text = prepared.error_text;
    result.error_code = prepared.error_code;
    return result;
  }
  VideoInfo& info = prepared.info;
  for (std::size_t index = 0; index < prepared.parts.size(); ++index) {
    const VideoPart& part = prepared.parts[index];
    // task_record_text reads info.video_path, so each part's own path is put back before its row
    // is added.
    info.video_path = prepared.paths[index];
    PartRowRequest row;
    row.title = info.title;
    row.part_name = part.name;
    row.quality = info.dimension;
    // The lambda holds references to info and part that live only during this iteration, so the
    // sink has to use it within add_part_row.
    row.task_for_row = [&info, &part](int row_index) {
      return task_record_text(info, part.cid, row_index);
    };
    // The row is kept in info.row_index as well as in the result.
    info.row_index = sink.add_part_row(row);
    result.rows.push_back(info.row_index);
  }
  return result;
}

AddVideoResult add_video(std::string_view bvid, const AddVideoOptions& options,
                         AddVideoSink& sink) {
  PreparedVideo prepared = prepare_video(bvid, options);
  return commit_video(prepared, sink);
}

}  // namespace pelmora
