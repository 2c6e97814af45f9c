// Names of the window's buttons and panels, and the fixed texts the window
// shows beside them. The settings and the logic's controls are in
// ui/control_names.h; these are the ones only the window and its handlers use.
#pragma once

#include <string_view>

namespace pelmora::ctl {

// Parse page
inline constexpr const char* kParseButton = "按钮_解析";
inline constexpr const char* kDownloadButton = "按钮_下载";
inline constexpr const char* kStatsStrip = "图片框_视频图片1";

// Download page
inline constexpr const char* kDownloadButton2 = "按钮_下载2";
inline constexpr const char* kClearButton = "按钮_清空";

// Settings page
inline constexpr const char* kSettingsBackground = "图片框_设置背景";
inline constexpr const char* kSaveSettingsButton = "按钮_保存路径1";
inline constexpr const char* kChangeFolderButton = "按钮_更改目录";
inline constexpr const char* kMaxThreadsUp = "按钮_最大线程数加";
inline constexpr const char* kMaxThreadsDown = "按钮_最大线程数减";
inline constexpr const char* kScrollSizeUp = "按钮_滚动弹幕大小加";
inline constexpr const char* kScrollSizeDown = "按钮_滚动弹幕大小减";
inline constexpr const char* kFixedSizeUp = "按钮_固定弹幕大小加";
inline constexpr const char* kFixedSizeDown = "按钮_固定弹幕大小减";
inline constexpr const char* kRefreshDanmakuButton = "按钮_刷新弹幕";
inline constexpr const char* kResetStyleButton = "按钮_初始化";
inline constexpr const char* kVisitEmbyButton = "按钮_访问emby";
inline constexpr const char* kUploadAvatarsButton = "按钮_上传头像";
inline constexpr const char* kSeparatorLine = "图片框EX1";
inline constexpr const char* kBlockedWordsLabel = "标签_屏蔽弹幕";
inline constexpr const char* kStyleLabel = "标签_弹幕样式";
inline constexpr const char* kStyleFieldsLabel = "标签_弹幕样式1";

// Help and about pages
inline constexpr const char* kUsageLabel = "标签_当前版本2";
inline constexpr const char* kFeedbackButton = "按钮_意见反馈";
inline constexpr const char* kUpdateLabel = "标签_检查更新";
inline constexpr const char* kCheckUpdateButton = "按钮_检查更新";
inline constexpr const char* kDisclaimerHeading = "标签_关于声明";
inline constexpr const char* kDisclaimerLabel = "标签_当前版本1";

}  // namespace pelmora::ctl

namespace pelmora {

// Hover tips; "\r\n" breaks each into two lines.
inline constexpr std::string_view kDownloadButtonTip = "添加任务过多出现程序\r\n未响应时请耐心等待";
inline constexpr std::string_view kClearButtonTip = "有任务在下载时\r\n请勿清空列表";
inline constexpr std::string_view kFollowDownloadsTip = "勾选后列表自动滚动到正在下载的任务";

// Shown when a button's procedure is not part of this build yet.
inline constexpr std::string_view kNotReadyStatus = "功能尚未就绪";

}  // namespace pelmora
