/*
 * Rebuilds the ASS danmaku files found below a folder. refresh_danmaku collects every .ass path,
 * runs refresh_danmaku_file on each and counts the outcomes, then shows the text built by
 * refresh_status_text. Each file's cid and bvid are read from its own header; fresh comments are
 * fetched and converted, then the .ass and the .xml beside it are replaced, in that order.
 */
#include "library/danmaku_refresh.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "danmaku/comment_fetch.h"
#include "danmaku/comment_file.h"
#include "danmaku/danmaku_converter.h"
#include "danmaku/find_files.h"
#include "library/library_layout.h"
#include "web/file_write.h"
#include "web/path_checks.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

constexpr std::string_view kStartText = "正在刷新影片弹幕...";

bool read_whole_file(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A read that fails partway returns false, so a partial file is never parsed.
  return !in.bad();
}

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

RefreshOutcome refresh_one(const std::string& ass_path, const DanmakuRefreshOptions& options) {
  const std::optional<EpisodeFiles> episode = EpisodeFiles::of_sibling(ass_path, kAssSuffix);
  Bytes old_file;
  if (!episode || !read_whole_file(ass_path, old_file))
    return RefreshOutcome::kSkipped;
  const std::string text = text_from_utf8(old_file);
  // The ids come from the header between "Original Script:" and the next "$": a header holding
  // "[cid_123]" gives cid "123", and an empty cid fails is_digits below.
  const std::string header = text_between(text, "Original Script:", "$");
  const std::string cid = text_between(header, "[cid_", "]");
  const std::string bvid = text_between(header, "[bid_", "]");
  // A cid is digits; anything else would ask the comment host for another path.
  if (!is_digits(cid))
    return RefreshOutcome::kSkipped;

  HttpGetResult fetched = fetch_comment_xml(cid, options.hosts, options.session);
  if (!fetched.ok || !is_comment_file(fetched.body))
    return RefreshOutcome::kFetchFailed;
  // Conversion happens before either write, so a conversion that throws leaves both files as they
  // were.
  const Bytes ass = danmaku_to_ass(fetched.body, cid, bvid, options.settings);
  // The .ass is written first; if the .xml write then fails, the .ass is already new and the
  // outcome is still kWriteFailed.
  if (!write_file_atomically(ass_path, ass))
    return RefreshOutcome::kWriteFailed;
  if (!write_file_atomically(episode->xml(), fetched.body))
    return RefreshOutcome::kWriteFailed;
  return RefreshOutcome::kRefreshed;
}

}  // namespace

std::string refresh_status_text(const DanmakuRefreshResult& result) {
  std::string text = "共刷新了" + std::to_string(result.refreshed) + "部影片弹幕";
  // Files without our header are not ours to refresh, so they are no failures.
  const int failed = result.fetch_failed + result.write_failed;
  // For example, 5 refreshed files, 1 fetch failure and 1 write failure give "共刷新了5部影片弹幕，2部未能刷新".
  if (failed > 0)
    text += "，" + std::to_string(failed) + "部未能刷新";
  return text;
}

std::string refresh_start_folder(const std::string& save_path, const std::string& run_directory) {
  return directory_exists(save_path) ? save_path : run_directory;
}

RefreshOutcome refresh_danmaku_file(const std::string& ass_path,
                                    const DanmakuRefreshOptions& options) {
  try {
    return refresh_one(ass_path, options);
  } catch (...) {
    // Out of memory on a huge comment file: nothing was replaced.
    return RefreshOutcome::kWriteFailed;
  }
}

DanmakuRefreshResult refresh_danmaku(const DanmakuRefreshOptions& options, StatusLine& status) {
  status.show_status(kStartText);
  DanmakuRefreshResult result;
  std::vector<std::string> paths;
  // The walk is recursive, so subtitles in nested grouping and series folders are found too.
  find_files(options.folder, paths,
             {.patterns = std::string(kAssSuffix),
              .recursive = true,
              .run_directory = options.run_directory});
  // found equals the sum of the four counts below, because each path yields exactly one outcome
  // and the switch counts every outcome value.
  result.found = static_cast<int>(paths.size());
  for (const std::string& path : paths) {
    switch (refresh_danmaku_file(path, options)) {
      case RefreshOutcome::kRefreshed:
        ++result.refreshed;
        break;
      case RefreshOutcome::kSkipped:
        ++result.skipped;
        break;
      case RefreshOutcome::kFetchFailed:
        ++result.fetch_failed;
        break;
      case RefreshOutcome::kWriteFailed:
        ++result.write_failed;
        break;
    }
  }
  result.status_text = refresh_status_text(result);
  status.show_status(result.status_text);
  return result;
}

}  // namespace pelmora
