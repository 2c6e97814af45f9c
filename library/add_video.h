// The add procedure of one video: it decides the video's series folder once
// (claim_series_folder: never a folder of another video), then for every part
// lays out the folder (tvshow.nfo, fanart.jpg and poster.jpg, the episode
// file, the danmaku subtitle with its raw comment XML), appends a
// download-list row and queues the part's task text.
//
// Runs on the calling worker thread until every part is queued; several may
// run at once. It takes the list lock only around each row and its queue
// push, never during network or file work, and holds no other lock then.
// Library files are written only when missing, each through a temporary file
// and a rename, and only from successful fetches, so a later add fills in
// whatever failed. Never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "service/video_info.h"

namespace pelmora {

// Keys of a task text, in this order: "aid", "cid", "目录路径", "视频路径",
// "封面路径", "封面地址" (texts) and "任务ID" (the row, a number).
inline constexpr std::string_view kTaskAid = "aid";
inline constexpr std::string_view kTaskCid = "cid";
inline constexpr std::string_view kTaskFolder = "目录路径";
inline constexpr std::string_view kTaskVideoPath = "视频路径";
inline constexpr std::string_view kTaskCoverPath = "封面路径";
inline constexpr std::string_view kTaskCoverUrl = "封面地址";
inline constexpr std::string_view kTaskId = "任务ID";

// Status text (+ the folder) when neither the title's folder nor the one with
// the BV id appended can be had: another video's, or not writable.
inline constexpr std::string_view kNoSeriesFolderStatus = "无法建立剧集文件夹：";

struct AddVideoResult {
  std::string error_text;  // why nothing was added, also shown on the status line
  std::string error_code;  // the lookup answer's code when it was not 0
  std::vector<int> rows;   // rows appended, in part order
};

// The task text of one part (compact JSON); paths stay plain.
std::string task_record_text(const VideoInfo& info, std::string_view cid, int row);

// The folder that series go into for the current settings, ending in "/":
// the save path when it names an existing folder, else the download root,
// then the partition and uploader folders when grouping asks for them.
// Creates the grouping folders.
std::string series_base_folder(AppContext& ctx, const VideoInfo& info);

AddVideoResult add_video(AppContext& ctx, std::string_view bvid);

}  // namespace pelmora
