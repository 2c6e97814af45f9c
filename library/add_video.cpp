#include "library/add_video.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "danmaku/comment_fetch.h"
#include "danmaku/comment_file.h"
#include "danmaku/danmaku_converter.h"
#include "danmaku/danmaku_settings.h"
#include "library/library_names.h"
#include "library/series_folder.h"
#include "library/series_nfo.h"
#include "library/tag_names.h"
#include "service/picture_fetch.h"
#include "ui/control_names.h"
#include "web/file_write.h"
#include "web/json_doc.h"
#include "web/text_helpers.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

void make_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
}

Bytes read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grouping folder level; nothing when the name cleans to empty.
void append_level(std::string& base, std::string_view name) {
  const std::string cleaned = fit_name(clean_file_name(name), "");
  if (cleaned.empty())
    return;
  base += cleaned + "/";
  make_folders(base);
}

Bytes fetch_cover(const std::string& url, ServiceSession& session) {
  HttpGetResult cover = fetch_picture(url, session.identity_headers());
  return cover.ok ? std::move(cover.body) : Bytes();
}

void write_covers(const VideoInfo& info, const std::string& poster_path, ServiceSession& session) {
  const bool have_fanart = file_exists(info.cover_path);
  if (have_fanart && file_exists(poster_path))
    return;
  const Bytes cover =
      have_fanart ? read_whole_file(info.cover_path) : fetch_cover(info.cover_url, session);
  if (cover.empty())
    return;
  if (!have_fanart)
    write_file_atomically(info.cover_path, cover);
  if (!file_exists(poster_path))
    write_file_atomically(poster_path, cover);
}

// A failed fetch, or an answer that is no comment file (an error page, a
// JSON error), writes neither file, so the next add or a refresh tries again.
void write_subtitle(AppContext& ctx, const VideoInfo& info, const std::string& cid,
                    const std::string& xml_path) {
  HttpGetResult comments = fetch_comment_xml(cid, ctx.hosts, current_session(ctx));
  if (!comments.ok || !is_comment_file(comments.body))
    return;
  if (!write_file_atomically(xml_path, comments.body))
    return;
  const DanmakuSettings settings = danmaku_settings_from(ctx.form, ctx.danmaku_sizes, ctx.hosts);
  write_file_atomically(info.subtitle_path,
                        danmaku_to_ass(std::move(comments.body), cid, info.bvid, settings));
}

void write_if_missing(const std::string& path, std::string_view bytes) {
  if (!file_exists(path))
    write_file_atomically(path, bytes);
}

}  // namespace

std::string task_record_text(const VideoInfo& info, std::string_view cid, int row) {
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

std::string series_base_folder(AppContext& ctx, const VideoInfo& info) {
  std::string base = ctx.form.text(ctl::kSavePath);
  if (directory_exists(base)) {
    if (base.back() != '/')
      base += '/';
  } else {
    base = download_root(ctx);
  }
  if (ctx.form.checked(ctl::kGroupByType))
    append_level(base, info.category);
  if (ctx.form.checked(ctl::kGroupByCreator)) {
    const std::size_t slash = info.creator_names.find('/');
    append_level(base, std::string_view(info.creator_names).substr(0, slash));
  }
  return base;
}

AddVideoResult add_video(AppContext& ctx, std::string_view bvid) {
  AddVideoResult result;
  VideoInfo info = lookup_video(
      bvid, {.hosts = ctx.hosts, .avatar_dir = avatar_dir(ctx), .session = current_session(ctx)});
  if (!info.error_text.empty()) {
    ctx.status_line.show_status(info.error_text);
    result.error_text = info.error_text;
    result.error_code = info.error_code;
    return result;
  }
  // The folder's owner is told by its id, so a lookup always names one.
  if (info.bvid.empty())
    info.bvid = bvid;

  std::vector<VideoPart> parts;
  for (const VideoPart& part : info.parts) {
    if (!part.cid.empty())
      parts.push_back(part);
  }
  if (parts.empty())
    return result;

  // One folder for every part: it is decided once, by its tvshow.nfo.
  const SeriesFolder folder =
      claim_series_folder(series_base_folder(ctx, info), info.title, info.bvid, [&] {
        const std::string tags = fetch_tag_names(info.bvid, ctx.hosts, current_session(ctx));
        return build_series_nfo(info, parts.front(), tags, ctx.hosts.video_page_host);
      });
  if (folder.claim == FolderClaim::kNone) {
    result.error_text = std::string(kNoSeriesFolderStatus) + folder.path;
    ctx.status_line.show_status(result.error_text);
    return result;
  }
  info.series_folder = folder.path;
  info.cover_path = info.series_folder + "/fanart.jpg";
  info.series_nfo_path = info.series_folder + "/" + std::string(kSeriesNfoName);

  for (std::size_t index = 0; index < parts.size(); ++index) {
    const VideoPart& part = parts[index];
    const int k = static_cast<int>(index) + 1;
    const std::string stem = info.series_folder + "/" + episode_stem(part.name, k);
    info.video_path = stem + ".mp4";
    info.subtitle_path = stem + ".ass";

    write_covers(info, info.series_folder + "/poster.jpg", *current_session(ctx));
    if (!file_exists(info.subtitle_path))
      write_subtitle(ctx, info, part.cid, stem + ".xml");
    write_if_missing(stem + ".nfo", build_episode_nfo(info, part, k));

    std::lock_guard lock(ctx.list_lock);
    info.row_index = ctx.download_list.append_row();
    const std::string task = task_record_text(info, part.cid, info.row_index);
    ctx.task_queue.push_text(task, true);
    ctx.download_list.set_cell(info.row_index, kColumnTask, task);
    ctx.download_list.set_cell(info.row_index, kColumnNumber, std::to_string(info.row_index + 1));
    ctx.download_list.set_cell(info.row_index, kColumnTitle, info.title);
    ctx.download_list.set_cell(info.row_index, kColumnPart, part.name);
    ctx.download_list.set_cell(info.row_index, kColumnQuality, info.dimension);
    result.rows.push_back(info.row_index);
  }
  return result;
}

}  // namespace pelmora
