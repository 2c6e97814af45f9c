// Names of the window's controls. The logic reads and writes controls only
// through these names; the settings file stores edit and check boxes by them.
#pragma once

namespace pelmora::ctl {

// Settings page and download page
inline constexpr const char* kSavePath = "编辑框_保存路径";
inline constexpr const char* kMaxThreads = "编辑框_最大线程";
inline constexpr const char* kGroupByType = "选择框_按类型分组";
inline constexpr const char* kGroupByCreator = "选择框_按演员分组";
inline constexpr const char* kWatchClipboard = "选择框_监控剪辑版";
inline constexpr const char* kMinimiseToTray = "选择框_最小化到托盘";
// Checked: every fact of a video is a genre of its tvshow.nfo; unchecked
// (the default): only its partition and tags are.
inline constexpr const char* kAllFactsAsGenres = "选择框_全部信息作类别";
inline constexpr const char* kScrollSize = "编辑框_滚动弹幕大小";
inline constexpr const char* kFixedSize = "编辑框_固定弹幕大小";
inline constexpr const char* kDanmakuStyle = "编辑框_弹幕样式";
inline constexpr const char* kBlockedWords = "编辑框_屏蔽弹幕";
// The best picture to download ("最高" or a quality's name) and the codecs
// in the order they are wanted ("AVC,HEVC,AV1").
inline constexpr const char* kQualityCeiling = "组合框_画质";
inline constexpr const char* kCodecOrder = "编辑框_编码";
inline constexpr const char* kEmbyUrl = "编辑框_emby_url";
inline constexpr const char* kEmbyApiKey = "编辑框_emby_api";
inline constexpr const char* kParseLink = "编辑框_解析链接";
inline constexpr const char* kParseLink2 = "编辑框_解析链接2";
// Download page: the list keeps the running transfers in sight.
inline constexpr const char* kFollowDownloads = "选择框_跟随下载";
// 订阅 page: a sync round every 编辑框_同步间隔 minutes while checked.
inline constexpr const char* kAutoSync = "选择框_自动同步";
inline constexpr const char* kSyncInterval = "编辑框_同步间隔";

// Parse page (info panel)
inline constexpr const char* kVideoType = "编辑框_视频类型";
inline constexpr const char* kVideoDescription = "编辑框_视频描述";
inline constexpr const char* kDanmakuAddress = "编辑框_弹幕地址";
inline constexpr const char* kResolution = "编辑框_分辨率";
inline constexpr const char* kDownloadAddress = "编辑框_下载地址";
inline constexpr const char* kAid = "编辑框_AID";
inline constexpr const char* kVideoTitle = "编辑框_视频标题";
inline constexpr const char* kVideoCount = "编辑框_视频数";
inline constexpr const char* kVideoPartition = "编辑框_视频分区";
inline constexpr const char* kPublishTime = "编辑框_发布时间";
inline constexpr const char* kUploaderName = "编辑框_UP名";
inline constexpr const char* kUploaderId = "编辑框_UPID";
inline constexpr const char* kCid = "编辑框_CID";
inline constexpr const char* kCoverPicture = "图片框_视频封面";
inline constexpr const char* kAvatarPicture = "图片框_up头像";
inline constexpr const char* kReplyCount = "标签_评论数";
inline constexpr const char* kLikeCount = "标签_点赞数";
inline constexpr const char* kFavouriteCount = "标签_收藏数";
inline constexpr const char* kCoinCount = "标签_投币数";
inline constexpr const char* kDanmakuCount = "标签_弹幕数";
inline constexpr const char* kShareCount = "标签_分享数";

// About page
inline constexpr const char* kCurrentVersion = "标签_当前版本";

// Frame and tabs
inline constexpr const char* kFrame = "窗口EX1";
inline constexpr const char* kMainTabs = "选择夹EX1";
inline constexpr const char* kSettingsTabs = "选择夹EX2";
inline constexpr const char* kDownloadList = "超级列表框_下载列表";

}  // namespace pelmora::ctl
