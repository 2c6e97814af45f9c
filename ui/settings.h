// Everything the programs keep between runs, as typed values. The settings
// file stores each value under its key in one table (ui/settings_table.h),
// which also gives its default and its bounds; default_settings() is that
// table's defaults. Procedures take the part they use, by value or const
// reference; nothing below the widgets reads a control.
#pragma once

#include <string>

namespace pelmora {

struct DownloadSettings {
  // The library's folder; the default folder's hint text (kDefaultSavePathHint)
  // or an empty text means the default folder of the run.
  std::string save_path;
  int max_threads = 0;          // transfers at once
  std::string quality_ceiling;  // "最高" or a quality's name, such as "1080P"
  std::string codec_order;      // such as "AVC,HEVC,AV1"
};

struct LibrarySettings {
  bool group_by_type = false;     // a folder per partition
  bool group_by_creator = false;  // a folder per uploader
  // Every fact of a video is a genre of its tvshow.nfo; otherwise only its
  // partition and tags are.
  bool all_facts_as_genres = false;
};

struct DanmakuPreferences {
  int scroll_size = 0;
  int fixed_size = 0;
  std::string style_line;     // one ASS style line; "大小参数" stands for the size
  std::string blocked_words;  // comma-separated whole texts
};

struct MediaServerSettings {
  std::string address;
  std::string api_key;
};

// The service's hosts (empty: the built-in one) and the manners of calls.
// Read from the file, never written back: they are set by editing it.
struct ServiceSettings {
  std::string api_host;
  std::string space_host;
  std::string video_page_host;
  std::string comment_host;
  std::string login_host;
  int call_spacing_ms = 0;
};

struct SyncSettings {
  bool auto_sync = false;
  int interval_minutes = 0;
};

struct WindowSettings {
  bool watch_clipboard = false;
  bool minimise_to_tray = false;
  // The two link boxes (the parse page's and the download page's), kept
  // as they were left.
  std::string parse_link;
  std::string parse_link2;
};

struct Settings {
  DownloadSettings download;
  LibrarySettings library;
  DanmakuPreferences danmaku;
  MediaServerSettings media_server;
  ServiceSettings service;
  SyncSettings sync;
  WindowSettings window;
};

// Every value at its default.
Settings default_settings();

}  // namespace pelmora
