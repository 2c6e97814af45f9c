// Shows the download list's progress on a text stream while transfers run.
// On a terminal the running rows form a block of lines redrawn in place;
// elsewhere (a pipe, a file) plain lines are written: one when a row's status
// changes and, while it runs, at most one per interval. Either way a row that
// ends ("完成", "失败", "已存在") gets one lasting line.
//
// One thread calls refresh/finish; the list is read through its own lock.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "ui/download_list.h"

namespace pelmora {

struct ProgressDisplayOptions {
  bool terminal = false;
  int columns = 0;  // terminal width; 0: lines are not cut
  int plain_interval_ms = 2000;
};

// "序号 标题 part  下载/大小  速度  时间  状态" of one row.
std::string progress_line(const DownloadList& list, int row);
bool is_running_status(std::string_view status);
bool is_final_status(std::string_view status);
// True when the stream is a terminal; `columns` gets its width (0 if unknown).
bool stream_is_terminal(std::FILE* stream, int& columns);

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, ProgressDisplayOptions options);

  void refresh(const DownloadList& list);
  // The last refresh; the live block stays as the final picture.
  void finish(const DownloadList& list);

 private:
  using Clock = std::chrono::steady_clock;
  struct RowState {
    std::string status;  // status of the last line written for the row
    std::string line;
    Clock::time_point written;
  };

  std::string cut_to_width(const std::string& line) const;

  std::FILE* out_;
  ProgressDisplayOptions options_;
  std::map<int, RowState> rows_;
  int live_lines_ = 0;
  std::string live_block_;
};

}  // namespace pelmora
