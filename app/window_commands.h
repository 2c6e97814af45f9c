// What the window's buttons and boxes do, without any widget: each handler
// works on the process-wide objects and the desktop services. The window
// binds its controls to these; the procedures that run on threads of their
// own (adding, parsing, refreshing, uploading) live with their subsystems.
// Call on the UI thread.
#pragma once

#include <functional>
#include <string_view>

#include "app/app_context.h"
#include "emby/upload_avatars.h"
#include "ui/about_links.h"
#include "ui/platform.h"

namespace pelmora {

inline constexpr std::string_view kChangeFolderTitle = "选择下载目录";
inline constexpr std::string_view kRefreshFolderTitle = "将所选择文件夹内的ass弹幕文件进行更新";
inline constexpr std::string_view kRefreshStartText = "正在刷新影片弹幕...";

// 按钮_初始化: puts back the initial danmaku style line.
void reset_danmaku_style(LiveSettings& settings);

// 按钮_更改目录: the folder picker titled "选择下载目录"; a chosen folder
// becomes 编辑框_保存路径. A cancelled picker keeps the old path (it does not
// empty the box). The settings are saved either way.
void change_save_folder(AppContext& ctx, Platform& platform);

// 按钮_保存路径1 ("保存配置"), and exit. False when the file could not be written.
bool save_window_settings(const AppContext& ctx);

// 按钮_访问emby: opens the content of 编辑框_emby_url as typed (nothing when empty).
void visit_emby(const MediaServerSettings& server, Platform& platform);

// 按钮_检查更新 and 标签_检查更新: the access code onto the clipboard, then the page.
void check_for_update(Platform& platform, const AboutLinks& links);

// 按钮_意见反馈.
void open_feedback(Platform& platform, const AboutLinks& links);

// 按钮_清空: removes every row and nothing else (queued tasks stay).
void clear_download_list(AppContext& ctx);

// 按钮_上传头像: the avatar upload as a job of the context's runner, with the
// address and key of now; `on_end` then gets its result on the job's thread.
// While an upload runs, another click shows "正在上传中..." and starts
// nothing. True when an upload started.
bool start_avatar_upload(AppContext& ctx,
                         std::function<void(const UploadAvatarsResult&)> on_end = {});

// 按钮_刷新弹幕: shows "正在刷新影片弹幕...", asks for the folder (opened at
// the save path when it is a folder, else the run directory) and refreshes
// every danmaku file below it on a thread of its own, which shows the count
// at its end and then calls `on_end` there. The settings are taken now. A
// cancelled picker refreshes nothing and clears the status line. While a
// refresh runs, another click starts nothing. True when a refresh started.
bool start_danmaku_refresh(AppContext& ctx, Platform& platform, std::function<void()> on_end = {});

}  // namespace pelmora
