/*
 * Reads a row's paths from its task cell, a JSON text, and hands them to the platform shell to
 * open. The open commands do nothing when the field is empty.
 */
#include "app/list_menu.h"

#include "web/json_doc.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

std::string task_field(const DownloadList& list, int row, std::string_view key) {
  JsonDoc task;
  // A cell that does not parse as JSON gives the same empty text as a missing key.
  if (!task.parse(list.get_cell(row, kColumnTask)))
    return {};
  return task.get_text(key);
}

}  // namespace

std::string row_folder(const DownloadList& list, int row) {
  return task_field(list, row, "目录路径");
}

std::string row_video_path(const DownloadList& list, int row) {
  return strip_quotes(task_field(list, row, "视频路径"));
}

void open_row_folder(const DownloadList& list, Platform& platform, int row) {
  std::string folder = row_folder(list, row);
  if (!folder.empty())
    platform.open_with_shell(folder);
}

void play_row_video(const DownloadList& list, Platform& platform, int row) {
  std::string video = row_video_path(list, row);
  if (!video.empty())
    platform.open_with_shell(video);
}

}  // namespace pelmora
