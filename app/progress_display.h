// The run's progress for people, in one of three modes:
// - live, on a terminal: a block of lines redrawn in place, at most once per
//   redraw period: one line for the whole run, then one per running transfer
//   (bar, percentage, sizes, speed, time left), each fitted to the
//   terminal's width as it is at that moment; a part that ends scrolls up
//   above the block as one lasting line with its status;
// - plain, elsewhere (a pipe, a file, a journal): one line when a part
//   starts and one when it ends, nothing is redrawn;
// - errors only (--quiet): the lines of parts that failed.
// The summary follows the last picture (errors only: the failures not shown yet).
//
// Called on the run's thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/run_output.h"

namespace pelmora {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// True when the stream is a terminal that understands cursor movement (not
// TERM=dumb).
bool stream_is_terminal(std::FILE* stream);
// The terminal's size now; 80x24 when it cannot be asked.
TerminalSize terminal_size(std::FILE* stream);

enum class DisplayMode { kLive, kPlain, kErrorsOnly };

struct ProgressDisplayOptions {
  DisplayMode mode = DisplayMode::kPlain;
  // Asked before every redraw (the terminal may be resized); kLive only.
  std::function<TerminalSize()> size;
  int redraw_ms = 250;
  // The clock the redraw period is measured on; steady_clock's by default.
  // Its epoch may be any time, the machine's boot included.
  std::function<std::chrono::steady_clock::time_point()> now;
};

class ProgressDisplay : public RunOutput {
 public:
  ProgressDisplay(std::FILE* out, ProgressDisplayOptions options);

  void show(const RunPicture& picture) override;
  void finish(const RunPicture& picture) override;
  void summarise(const RunSummary& summary) override;

 private:
  using Clock = std::chrono::steady_clock;

  // The lasting lines of the picture's changes.
  std::string lasting_lines(const RunPicture& picture);
  std::vector<std::string> live_block(const RunPicture& picture) const;
  // Moves to the block's first line, writes `lasting` and the new block.
  void draw(const std::string& lasting, const std::vector<std::string>& block);

  std::FILE* out_;
  ProgressDisplayOptions options_;
  std::set<int> failures_shown_;  // part numbers
  int live_lines_ = 0;            // lines of the block on screen
  std::vector<std::string> drawn_;
  // Empty until the first frame: the clock's epoch says nothing of when a
  // frame was drawn (steady_clock's is the machine's boot).
  std::optional<Clock::time_point> drawn_at_;
};

}  // namespace pelmora
