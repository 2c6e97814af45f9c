// The danmaku refresh: rebuilds every ASS danmaku file below a folder with the
// part's current comments and the current danmaku settings. An operation on
// the library (it walks it, and names the comment XML beside each subtitle
// as the layout does: EpisodeFiles), using danmaku/'s fetch and converter.
//
// Synchronous; any thread may run it, so the window can stay responsive.
// Shares nothing but the status line, whose texts come in the order
// "正在刷新影片弹幕..." then "共刷新了" + rewritten + "部影片弹幕", followed by
// "，" + failed + "部未能刷新" when some files could not be refreshed.
// A file is replaced only by a better one: when the comments cannot be fetched
// or are no comment file, the .ass and the .xml beside it stay as they were.
// Files are replaced through a temporary file and a rename.
#pragma once

#include <string>

#include "danmaku/danmaku_settings.h"
#include "service/service_hosts.h"
#include "service/service_session.h"
#include "ui/status_line.h"

namespace pelmora {

struct DanmakuRefreshOptions {
  std::string folder;         // walked with everything below it; empty: run_directory
  std::string run_directory;  // no trailing "/"
  ServiceHosts hosts;
  DanmakuSettings settings;  // taken when the command starts
  // The browser identity for the comment host; none when null.
  ServiceSession* session = nullptr;
};

enum class RefreshOutcome {
  kRefreshed,    // both files rewritten
  kSkipped,      // no .ass name, or no "Original Script:" header line with a cid: left alone
  kFetchFailed,  // no comment file from the comment host: left alone
  kWriteFailed,  // the .ass (then nothing changed) or the .xml could not be replaced
};

struct DanmakuRefreshResult {
  int found = 0;      // every .ass file below the folder
  int refreshed = 0;  // rewritten: the number the status text shows
  int skipped = 0;
  int fetch_failed = 0;
  int write_failed = 0;
  std::string status_text;  // the final status message
};

// The closing status text of a refresh.
std::string refresh_status_text(const DanmakuRefreshResult& result);

// Where the folder picker opens: the library's folder setting when it names
// an existing folder, else the run directory.
std::string refresh_start_folder(const std::string& save_path, const std::string& run_directory);

// One .ass file (the suffix in any letter case): reads its ids, fetches the
// comments, converts and replaces it and the .xml beside it.
RefreshOutcome refresh_danmaku_file(const std::string& ass_path,
                                    const DanmakuRefreshOptions& options);

DanmakuRefreshResult refresh_danmaku(const DanmakuRefreshOptions& options, StatusLine& status);

}  // namespace pelmora
