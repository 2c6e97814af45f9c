// The download list's pop-up menu: "打开路径" opens the row's series folder,
// "播放视频" its video file, "重新下载" queues its task again (the re-queue
// belongs to the download engine). The row's task text in cell 0 names the
// paths; a row whose cell 0 holds no task (or was cleared) gives empty paths
// and the open commands do nothing. Call on the UI thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/download_list.h"
#include "ui/platform.h"

namespace pelmora {

inline constexpr std::string_view kListMenuName = "列表菜单";
inline constexpr std::string_view kOpenFolderItem = "打开路径";
inline constexpr std::string_view kRequeueItem = "重新下载";
inline constexpr std::string_view kPlayVideoItem = "播放视频";
inline constexpr std::array<std::string_view, 3> kListMenuItems = {kOpenFolderItem, kRequeueItem,
                                                                   kPlayVideoItem};

// "目录路径" of the row's task text; "" when there is none.
std::string row_folder(const DownloadList& list, int row);
// "视频路径" of the row's task text with one enclosing pair of quotes removed.
std::string row_video_path(const DownloadList& list, int row);

void open_row_folder(const DownloadList& list, Platform& platform, int row);
void play_row_video(const DownloadList& list, Platform& platform, int row);

}  // namespace pelmora
