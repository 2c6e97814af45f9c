#include "app/progress_display.h"

#include "app/json_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "web/display_width.h"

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

// Three parts of 1 MB: the run's picture as the test moves it along.
class FakeRun {
 public:
  FakeRun() {
    for (int i = 0; i < 3; ++i) {
      PartView part;
      part.number = i + 1;
      part.title = "标题";
      part.part = "P" + std::to_string(i + 1);
      picture.parts.push_back(part);
    }
  }
  void start(int index) {
    PartView& part = picture.parts[index];
    part.stage = PartStage::kRunning;
    part.status = "开始下载";
    part.transfer.started = true;
    part.transfer.start_total = part.transfer.total = part.size = 1 << 20;
    picture.changes.push_back({PartChangeKind::kStarted, index});
  }
  void progress(int index, int64_t downloaded) {
    PartView& part = picture.parts[index];
    part.status = "正在下载";
    part.transfer.downloaded = downloaded;
    part.transfer.speed = 512 * 1024;
    picture.changes.push_back({PartChangeKind::kProgressed, index});
  }
  void end(int index, const std::string& status, const std::string& error = "") {
    PartView& part = picture.parts[index];
    part.stage = PartStage::kEnded;
    part.status = status;
    part.error = error;
    part.transfer.elapsed_ms = 2000;
    if (error.empty())
      part.transfer.downloaded = part.size;
    picture.changes.push_back({PartChangeKind::kEnded, index});
  }
  // The picture with its changes, which then count as seen.
  const RunPicture& take() {
    shown = picture;
    picture.changes.clear();
    return shown;
  }

  RunPicture picture;
  RunPicture shown;
};

TEST(ProgressDisplay, PlainLinesWhenPartsStartAndEnd) {
  Capture out;
  FakeRun run;
  ProgressDisplay display(out.file(), {.mode = DisplayMode::kPlain});
  run.start(0);
  run.progress(0, 1000);
  display.show(run.take());
  EXPECT_EQ(out.take(), "[1/3] 开始下载 标题 P1  1.0 MB\n");
  run.progress(0, 5000);
  display.show(run.take());
  EXPECT_EQ(out.take(), "");  // progress is no line of its own

  run.end(0, "完成");
  run.start(1);
  run.end(1, "失败", "http_status: HTTP 403, 0/0 bytes");
  display.finish(run.take());
  EXPECT_EQ(out.take(),
            "[1/3] 完成 标题 P1  1.0 MB in 2.0s\n"
            "[2/3] 开始下载 标题 P2  1.0 MB\n"
            "[2/3] 失败 标题 P2  0 B/1.0 MB in 2.0s: http_status: HTTP 403, 0/0 bytes\n");

  RunSummary summary = summarise_parts(run.picture.parts, true);
  summary.elapsed_ms = 65000;
  display.summarise(summary);
  EXPECT_EQ(out.take(),
            "3 parts: 1 完成, 0 已存在, 2 失败; 1.0 MB downloaded in 1m05s\n"
            "[2/3] 失败 标题 P2: http_status: HTTP 403, 0/0 bytes\n"
            "[3/3] 失败 标题 P3: not started\n");
}

TEST(ProgressDisplay, ErrorsOnlyShowWhatFailedOnce) {
  Capture out;
  FakeRun run;
  ProgressDisplay display(out.file(), {.mode = DisplayMode::kErrorsOnly});
  run.start(0);
  run.end(0, "完成");
  run.start(1);
  run.end(1, "失败", "write: HTTP 200, 10/1048576 bytes, errno 28");
  display.show(run.take());
  EXPECT_EQ(out.take(),
            "[2/3] 失败 标题 P2  0 B/1.0 MB in 2.0s: write: HTTP 200, 10/1048576 bytes, "
            "errno 28\n");
  display.finish(run.take());
  display.summarise(summarise_parts(run.picture.parts, true));
  EXPECT_EQ(out.take(), "[3/3] 失败 标题 P3: not started\n");

  // Rows only added (--no-download) failed nothing.
  Capture quiet;
  ProgressDisplay added(quiet.file(), {.mode = DisplayMode::kErrorsOnly});
  added.summarise(summarise_parts(FakeRun().picture.parts, false));
  EXPECT_EQ(quiet.take(), "");
}

// The lines of a frame of the live display: after the move to the block's
// top, each line ends by erasing the rest of its row; the frame ends by
// erasing what is below.
struct Frame {
  std::string move;  // "\r\x1b[2A"
  std::vector<std::string> lines;
  bool erases_below = false;
};

Frame read_frame(const std::string& text) {
  Frame frame;
  std::size_t start = 0;
  if (text.starts_with("\r\x1b["))
    start = text.find('A') + 1;
  else if (text.starts_with("\r"))
    start = 1;
  frame.move = text.substr(0, start);
  std::size_t end;
  while ((end = text.find("\x1b[K\n", start)) != std::string::npos) {
    frame.lines.push_back(text.substr(start, end - start));
    start = end + 4;
  }
  frame.erases_below = text.substr(start) == "\x1b[J";
  return frame;
}

// Columns before the first occurrence of `mark`.
int column_of(const std::string& line, const std::string& mark) {
  const std::size_t at = line.find(mark);
  return at == std::string::npos ? -1 : display_width(line.substr(0, at));
}

TEST(ProgressDisplay, LiveBlockRedrawsInPlaceAndEndedPartsScrollUp) {
  Capture out;
  FakeRun run;
  ProgressDisplay display(out.file(),
                          {.mode = DisplayMode::kLive,
                           .size = [] { return TerminalSize{.columns = 100, .rows = 24}; },
                           .redraw_ms = 0});
  run.start(0);
  run.progress(0, 256 * 1024);
  run.start(1);
  display.show(run.take());
  Frame frame = read_frame(out.take());
  EXPECT_EQ(frame.move, "\r");
  ASSERT_EQ(frame.lines.size(), 3u);
  EXPECT_TRUE(frame.lines[0].starts_with("Total 0/3 done  [=>")) << frame.lines[0];
  EXPECT_TRUE(frame.lines[1].starts_with("[1/3] 标题 P1   [=====>")) << frame.lines[1];
  EXPECT_TRUE(frame.lines[2].starts_with("[2/3] 标题 P2   [     ")) << frame.lines[2];
  EXPECT_NE(frame.lines[1].find(" 25%    256.0 KB/1.0 MB  512.0 KB/s  ETA 1.5s"), std::string::npos)
      << frame.lines[1];
  for (const std::string& line : frame.lines) {
    EXPECT_LE(display_width(line), 99) << line;
    EXPECT_EQ(column_of(line, "%"), column_of(frame.lines[0], "%")) << line;  // lined up
  }
  EXPECT_TRUE(frame.erases_below);
  const std::string running_line = frame.lines[1];

  display.show(run.take());
  EXPECT_EQ(out.take(), "");  // the same picture: nothing is written

  // Part 2 ends: its lasting line takes the block's place, the block follows.
  run.end(1, "完成");
  display.show(run.take());
  frame = read_frame(out.take());
  EXPECT_EQ(frame.move, "\r\x1b[3A");
  ASSERT_EQ(frame.lines.size(), 3u);
  EXPECT_EQ(frame.lines[0], "[2/3] 完成 标题 P2  1.0 MB in 2.0s");
  EXPECT_TRUE(frame.lines[1].starts_with("Total 1/3 done")) << frame.lines[1];
  EXPECT_EQ(frame.lines[2], running_line);

  // At the end the block goes; the lasting lines stay.
  run.end(0, "失败", "stopped: HTTP 200, 262144/1048576 bytes");
  display.finish(run.take());
  EXPECT_EQ(out.take(),
            "\r\x1b[2A[1/3] 失败 标题 P1  256.0 KB/1.0 MB in 2.0s: stopped: HTTP 200, "
            "262144/1048576 bytes\x1b[K\n\x1b[J");
}

// A clock whose epoch was a moment ago, as steady_clock's is on a machine
// that has just booted: nothing may wait for a period to pass since it.
std::chrono::steady_clock::time_point just_booted() {
  return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(5);
}

TEST(ProgressDisplay, LiveBlockKeepsToItsPeriodAndTheScreen) {
  Capture out;
  FakeRun run;
  TerminalSize size{.columns = 40, .rows = 4};
  ProgressDisplay display(out.file(), {.mode = DisplayMode::kLive,
                                       .size = [&size] { return size; },
                                       .redraw_ms = 3600000,
                                       .now = just_booted});
  run.start(0);
  run.start(1);
  run.start(2);
  display.show(run.take());
  // Two rows of four hold the total and a note: the block never scrolls the
  // screen, or its top could not be reached again.
  Frame frame = read_frame(out.take());
  ASSERT_EQ(frame.lines.size(), 2u);
  EXPECT_TRUE(frame.lines[0].starts_with("Total 0/3 done")) << frame.lines[0];
  EXPECT_EQ(frame.lines[1], "... 3 more running");

  // Within the period only parts that end are written, at once.
  run.progress(0, 4096);
  display.show(run.take());
  EXPECT_EQ(out.take(), "");
  run.end(2, "完成");
  display.show(run.take());
  frame = read_frame(out.take());
  EXPECT_EQ(frame.move, "\r\x1b[2A");
  EXPECT_EQ(frame.lines.front(), "[3/3] 完成 标题 P3  1.0 MB in 2.0s");

  // The size is asked again at every redraw: the block fits a narrower terminal.
  size = {.columns = 24, .rows = 10};
  run.progress(1, 8192);
  display.finish(run.take());
  out.take();
  ProgressDisplay narrow(
      out.file(), {.mode = DisplayMode::kLive, .size = [&size] { return size; }, .redraw_ms = 0});
  narrow.show(run.take());
  frame = read_frame(out.take());
  ASSERT_EQ(frame.lines.size(), 3u);
  for (const std::string& line : frame.lines) EXPECT_LE(display_width(line), 23) << line;
}

// The first picture and the first progress line are due at once, however
// near the clock is to its epoch.
TEST(ProgressDisplay, FirstOutputIsDueRightAfterTheClocksEpoch) {
  Capture out;
  FakeRun run;
  ProgressDisplay display(out.file(), {.mode = DisplayMode::kLive,
                                       .size =
                                           [] {
                                             return TerminalSize{80, 24};
                                           },
                                       .redraw_ms = 250,
                                       .now = just_booted});
  run.start(0);
  run.take();
  run.progress(0, 4096);
  display.show(run.take());
  EXPECT_EQ(read_frame(out.take()).lines.size(), 2u);

  JsonProgress json(out.file(), 1000, just_booted);
  run.progress(0, 8192);
  json.show(run.take());
  const std::string line = out.take();
  EXPECT_NE(line.find("\"status\":\"正在下载\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"downloaded\":8192"), std::string::npos) << line;
  // Within the interval the next progress waits.
  run.progress(0, 12288);
  json.show(run.take());
  EXPECT_EQ(out.take(), "");
}

}  // namespace
}  // namespace pelmora
