// The add procedure of one video: it decides the video's series folder once
// (claim_series_folder: never a folder of another video), then for every part
// lays out the folder (tvshow.nfo, fanart.jpg and poster.jpg, the episode
// file, the danmaku subtitle with its raw comment XML), appends a
// download-list row and queues the part's task text.
//
// What it needs comes in AddVideoOptions (taken when the add starts); the
// rows and messages go to an AddVideoSink, which app/ implements on the
// download list and the status line.
//
// Runs on the calling worker thread until every part is queued; several may
// run at once. It calls the sink once per part, never during network or
// file work, and holds no lock itself.
// Library files are written only when missing, each through a temporary file
// and a rename, and only from successful fetches, so a later add fills in
// whatever failed. Two kinds of files of earlier versions are brought up to
// date on the way: a tvshow.nfo of the video that still holds a bare <id>
// (series_nfo_upgrade.h), and episode files named before season-episode
// patterns were broken up (episode_rename.h). Never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "danmaku/danmaku_settings.h"
#include "library/library_layout.h"
#include "library/series_nfo.h"
#include "service/service_hosts.h"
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

class ServiceSession;
class CoverStore;
class CoverStore;

struct AddVideoOptions {
  ServiceHosts hosts;
  ServiceSession* session = nullptr;  // every service call goes through it
  std::string avatar_dir;             // one image per creator; none stored when empty
  std::string save_path;          // 编辑框_保存路径: used when it names an existing folder
  std::string download_root;      // else this, ending in "/"
  bool group_by_type = false;     // a folder per partition
  bool group_by_creator = false;  // a folder per uploader
  DanmakuSettings danmaku;        // of the subtitles written
  NfoGenres genres = NfoGenres::kPartitionAndTags;  // of the tvshow.nfo written
  // Covers already fetched in this run, by address; none kept when null.
  CoverStore* covers = nullptr;
  // The names of the series folder and the episodes; today's when null.
  const LibraryLayout* layout = nullptr;
};

// One part ready for the download list.
struct PartRowRequest {
  std::string title;
  std::string part_name;
  std::string quality;
  // The task text of the part once its row is known.
  std::function<std::string(int row)> task_for_row;
};

class AddVideoSink {
 public:
  virtual ~AddVideoSink() = default;
  // Appends the part's row and queues its task as one step; the row.
  virtual int add_part_row(const PartRowRequest& request) = 0;
  virtual void show_status(std::string_view message) = 0;
};

// The task text of one part (compact JSON); paths stay plain.
std::string task_record_text(const VideoInfo& info, std::string_view cid, int row);

// The folder that series go into, ending in "/": the save path when it names
// an existing folder, else the download root, then the partition and
// uploader folders when grouping asks for them. Creates the grouping folders.
std::string series_base_folder(const AddVideoOptions& options, const VideoInfo& info);

// A video looked up and laid out in the library, ready for its rows.
struct PreparedVideo {
  std::string bvid;
  std::string error_text;  // why nothing is to be added
  std::string error_code;
  VideoInfo info;                  // its folder, cover and ids, for the task texts
  std::vector<VideoPart> parts;    // the parts to queue, in part order
  std::vector<std::string> paths;  // each part's episode file
};

// The network and file work of an add (lookup, folder, nfo, covers,
// subtitles), without touching the list: several may run at once, each on
// its own thread, and their rows be added afterwards in any order wanted.
PreparedVideo prepare_video(std::string_view bvid, const AddVideoOptions& options);
// The rows of a prepared video (or its failure on the status line).
AddVideoResult commit_video(PreparedVideo& prepared, AddVideoSink& sink);

// prepare_video then commit_video.
AddVideoResult add_video(std::string_view bvid, const AddVideoOptions& options, AddVideoSink& sink);

}  // namespace pelmora
