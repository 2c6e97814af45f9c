#include "app/progress_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pelmora {
namespace {

// Collects what the display writes.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* file() { return file_; }
  // Text written since the previous take.
  std::string take() {
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end - taken_), '\0');
    std::fseek(file_, taken_, SEEK_SET);
    const std::size_t read = std::fread(text.data(), 1, text.size(), file_);
    text.resize(read);
    taken_ = end;
    std::fseek(file_, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* file_;
  long taken_ = 0;
};

void set_row(DownloadList& list, int row, const std::string& downloaded,
             const std::string& status) {
  list.set_cell(row, kColumnNumber, std::to_string(row + 1));
  list.set_cell(row, kColumnTitle, "标题");
  list.set_cell(row, kColumnPart, "P" + std::to_string(row + 1));
  list.set_cell(row, kColumnSize, "1.00MB");
  list.set_cell(row, kColumnDownloaded, downloaded);
  list.set_cell(row, kColumnSpeed, "0.5 MB/S");
  list.set_cell(row, kColumnTime, "1秒");
  list.set_cell(row, kColumnStatus, status);
}

TEST(ProgressDisplay, LineOfARow) {
  DownloadList list;
  list.append_row();
  set_row(list, 0, "0.50MB", "正在下载");
  EXPECT_EQ(progress_line(list, 0), "1 标题 P1  0.50MB/1.00MB  0.5 MB/S  1秒  正在下载");
  list.append_row();
  list.set_cell(1, kColumnNumber, "2");
  list.set_cell(1, kColumnStatus, "已存在");
  EXPECT_EQ(progress_line(list, 1), "2  已存在");
}

TEST(ProgressDisplay, PlainLinesOnStatusChangesAndAtIntervals) {
  Capture out;
  DownloadList list;
  for (int i = 0; i < 3; ++i) list.append_row();
  ProgressDisplay display(out.file(), {.terminal = false, .plain_interval_ms = 3600000});

  set_row(list, 0, "0.00MB", "开始下载");
  display.refresh(list);
  EXPECT_EQ(out.take(), "1 标题 P1  0.00MB/1.00MB  0.5 MB/S  1秒  开始下载\n");
  display.refresh(list);
  EXPECT_EQ(out.take(), "");

  set_row(list, 0, "0.10MB", "正在下载");
  display.refresh(list);
  set_row(list, 0, "0.20MB", "正在下载");  // not due yet
  display.refresh(list);
  EXPECT_EQ(out.take(), "1 标题 P1  0.10MB/1.00MB  0.5 MB/S  1秒  正在下载\n");

  set_row(list, 0, "1.00MB", "完成");
  set_row(list, 2, "1.00MB", "已存在");
  list.set_cell(1, kColumnStatus, "重新下载");  // waiting rows show nothing
  display.finish(list);
  EXPECT_EQ(out.take(),
            "1 标题 P1  1.00MB/1.00MB  0.5 MB/S  1秒  完成\n"
            "3 标题 P3  1.00MB/1.00MB  0.5 MB/S  1秒  已存在\n");

  ProgressDisplay every_change(out.file(), {.terminal = false, .plain_interval_ms = 0});
  set_row(list, 1, "0.10MB", "正在下载");
  every_change.refresh(list);
  out.take();
  set_row(list, 1, "0.20MB", "正在下载");
  every_change.refresh(list);
  EXPECT_EQ(out.take(), "2 标题 P2  0.20MB/1.00MB  0.5 MB/S  1秒  正在下载\n");
}

TEST(ProgressDisplay, TerminalRedrawsTheRunningRowsInPlace) {
  Capture out;
  DownloadList list;
  for (int i = 0; i < 2; ++i) list.append_row();
  ProgressDisplay display(out.file(), {.terminal = true, .columns = 200});

  set_row(list, 0, "0.10MB", "正在下载");
  set_row(list, 1, "0.20MB", "正在下载");
  display.refresh(list);
  EXPECT_EQ(out.take(),
            "\x1b[J1 标题 P1  0.10MB/1.00MB  0.5 MB/S  1秒  正在下载\n"
            "2 标题 P2  0.20MB/1.00MB  0.5 MB/S  1秒  正在下载\n");
  display.refresh(list);
  EXPECT_EQ(out.take(), "");  // nothing new: no redraw

  // Row 1 ends: it gets its lasting line above the block, which shrinks.
  set_row(list, 0, "0.30MB", "正在下载");
  set_row(list, 1, "1.00MB", "完成");
  display.refresh(list);
  EXPECT_EQ(out.take(),
            "\r\x1b[2A\x1b[J2 标题 P2  1.00MB/1.00MB  0.5 MB/S  1秒  完成\n"
            "1 标题 P1  0.30MB/1.00MB  0.5 MB/S  1秒  正在下载\n");

  set_row(list, 0, "1.00MB", "失败");
  display.finish(list);
  EXPECT_EQ(out.take(), "\r\x1b[1A\x1b[J1 标题 P1  1.00MB/1.00MB  0.5 MB/S  1秒  失败\n");
}

TEST(ProgressDisplay, TerminalLinesAreCutToTheWidth) {
  Capture out;
  DownloadList list;
  list.append_row();
  set_row(list, 0, "0.10MB", "正在下载");
  ProgressDisplay display(out.file(), {.terminal = true, .columns = 12});
  display.refresh(list);
  // 11 columns at most: a wrapped line would break the redraw.
  EXPECT_EQ(out.take(), "\x1b[J1 标题 P1  \n");
}

}  // namespace
}  // namespace pelmora
