#include "app/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "web/text_measure.h"

namespace pelmora {

std::string progress_line(const DownloadList& list, int row) {
  std::string line = list.get_cell(row, kColumnNumber);
  for (int column : {kColumnTitle, kColumnPart}) {
    const std::string text = list.get_cell(row, column);
    if (!text.empty())
      line += (line.empty() ? "" : " ") + text;
  }
  const std::string size = list.get_cell(row, kColumnSize);
  const std::string downloaded = list.get_cell(row, kColumnDownloaded);
  if (!size.empty() || !downloaded.empty()) {
    line += "  " + downloaded + "/" + size + "  " + list.get_cell(row, kColumnSpeed) + "  " +
            list.get_cell(row, kColumnTime);
  }
  line += "  " + list.get_cell(row, kColumnStatus);
  return line;
}

bool is_running_status(std::string_view status) {
  return status == "开始下载" || status == "正在下载";
}

bool is_final_status(std::string_view status) {
  return status == "完成" || status == "失败" || status == "已存在";
}

bool stream_is_terminal(std::FILE* stream, int& columns) {
  columns = 0;
  const int fd = fileno(stream);
  if (fd < 0 || isatty(fd) == 0)
    return false;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0)
    columns = size.ws_col;
  return true;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, ProgressDisplayOptions options)
    : out_(out), options_(options) {}

std::string ProgressDisplay::cut_to_width(const std::string& line) const {
  // A wrapped line would break the cursor arithmetic of the redraw.
  if (options_.columns <= 1 || gbk_width(line) < options_.columns)
    return line;
  std::string cut;
  int width = 0;
  for (const std::string& character : split_characters(line)) {
    const int w = gbk_width(character);
    if (width + w > options_.columns - 1)
      break;
    cut += character;
    width += w;
  }
  return cut;
}

void ProgressDisplay::refresh(const DownloadList& list) {
  const auto now = Clock::now();
  const auto interval = std::chrono::milliseconds(options_.plain_interval_ms);
  std::string lasting;
  std::vector<std::string> live;
  const int count = list.row_count();
  for (int row = 0; row < count; ++row) {
    const std::string status = list.get_cell(row, kColumnStatus);
    const bool running = is_running_status(status);
    if (!running && !is_final_status(status))
      continue;
    RowState& state = rows_[row];
    const std::string line = progress_line(list, row);
    if (running && options_.terminal) {
      live.push_back(cut_to_width(line));
      state.status = status;
      continue;
    }
    const bool changed = status != state.status;
    const bool due = running && line != state.line && now - state.written >= interval;
    if (!changed && !due)
      continue;
    lasting += line + "\n";
    state.status = status;
    state.line = line;
    state.written = now;
  }
  if (!options_.terminal) {
    if (!lasting.empty()) {
      std::fputs(lasting.c_str(), out_);
      std::fflush(out_);
    }
    return;
  }
  std::string block;
  for (const std::string& line : live) block += line + "\n";
  if (lasting.empty() && block == live_block_)
    return;
  std::string frame;
  if (live_lines_ > 0)
    frame += "\r\x1b[" + std::to_string(live_lines_) + "A";
  frame += "\x1b[J" + lasting + block;
  std::fputs(frame.c_str(), out_);
  std::fflush(out_);
  live_lines_ = static_cast<int>(live.size());
  live_block_ = std::move(block);
}

void ProgressDisplay::finish(const DownloadList& list) {
  refresh(list);
  live_lines_ = 0;
  live_block_.clear();
}

}  // namespace pelmora
