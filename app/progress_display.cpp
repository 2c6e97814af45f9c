/*
 * ProgressDisplay turns each RunPicture into terminal output. show and finish first collect
 * lasting lines from the picture's changes through lasting_lines. In plain and errors-only modes
 * those lines are simply printed. In live mode live_block builds the block of running transfers,
 * and draw rewrites the previous block in place by moving the cursor up live_lines_ lines. Live
 * redraws are held to one per redraw_ms unless a lasting line arrives. lasting_lines records each
 * failure it prints in failures_shown_, so that summarise in errors-only mode can skip failures
 * already on screen.
 */
#include "app/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/progress_lines.h"
#include "web/display_width.h"

namespace pelmora {

namespace {

// Cursor to the start of the line, `lines` up.
std::string cursor_up(int lines) {
  // With no block on screen yet, only a carriage return is written, so the cursor stays on its own
  // line.
  return lines > 0 ? "\r\x1b[" + std::to_string(lines) + "A" : "\r";
}
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
constexpr std::string_view kEraseBelow = "\x1b[J";

}  // namespace

// A stream without a descriptor gives a negative fd. An unset TERM still counts as a terminal;
// only "dumb" is refused.
bool stream_is_terminal(std::FILE* stream) {
  const int fd = fileno(stream);
  if (fd < 0 || isatty(fd) == 0)
    return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

TerminalSize terminal_size(std::FILE* stream) {
  TerminalSize size;
  winsize asked{};
  const int fd = fileno(stream);
  // Each dimension is replaced only when the ioctl reports it as nonzero, so a pty that reports 0
  // columns keeps 80.
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &asked) == 0) {
    if (asked.ws_col > 0)
      size.columns = asked.ws_col;
    if (asked.ws_row > 0)
      size.rows = asked.ws_row;
  }
  return size;
}

// When the size or now hook is missing, it falls back to asking the terminal behind `out` and to
// steady_clock; callers may supply both.
ProgressDisplay::ProgressDisplay(std::FILE* out, ProgressDisplayOptions options)
    : out_(out), options_(std::move(options)) {
  if (!options_.size)
    options_.size = [out] { return terminal_size(out); };
  if (!options_.now)
    options_.now = [] { return Clock::now(); };
}

// Only started changes in plain mode and ended changes produce lines, because live mode shows
// running parts in its block instead. Errors-only mode drops parts that ended well. This is not
// const because it records each failure it prints.
std::string ProgressDisplay::lasting_lines(const RunPicture& picture) {
  const int count = static_cast<int>(picture.parts.size());
  std::string lines;
  for (const PartChange& change : picture.changes) {
    const PartView& part = picture.parts[static_cast<std::size_t>(change.index)];
    if (change.kind == PartChangeKind::kStarted && options_.mode == DisplayMode::kPlain) {
      lines += started_line(part, count) + "\n";
    } else if (change.kind == PartChangeKind::kEnded) {
      const bool failed = !part_ended_well(part);
      if (options_.mode == DisplayMode::kErrorsOnly && !failed)
        continue;
      if (failed)
        failures_shown_.insert(part.number);
      lines += ended_line(part, count) + "\n";
    }
  }
  return lines;
}

std::vector<std::string> ProgressDisplay::live_block(const RunPicture& picture) const {
  const TerminalSize size = options_.size();
  // The last column is left free: a line that fills it wraps on some
  // terminals and would break the count of lines to move up.
  const int columns = std::max(size.columns - 1, 1);
  // The block never scrolls the screen: its top must stay reachable.
  const int room = std::max(size.rows - 2, 1);
  const int count = static_cast<int>(picture.parts.size());

  std::vector<ProgressFields> running;
  for (const PartView& part : picture.parts) {
    if (part.stage == PartStage::kRunning)
      running.push_back(transfer_fields(part, count));
  }
  // When the total line plus every running line would not fit, room - 2 transfer lines are kept,
  // leaving a place for the "more running" line. For example, 10 rows give room 8; with 12
  // running, 6 are shown and the block is 1 + 6 + 1 = 8 lines.
  std::size_t shown = running.size();
  if (1 + shown > static_cast<std::size_t>(room))
    shown = room >= 2 ? static_cast<std::size_t>(room - 2) : 0;

  const ProgressFields total = total_fields(run_totals(picture.parts));
  // The total line has no lead, so its name is measured against the widest lead plus the name
  // column; this lines its numbers up with the transfer lines. A negative start is clamped by
  // fit_progress_line.
  const int lead_columns = display_width(part_lead(count, count));
  int name_columns = display_width(total.name) - lead_columns;
  for (std::size_t i = 0; i < shown; ++i)
    name_columns = std::max(name_columns, display_width(running[i].name));

  std::vector<std::string> block = {fit_progress_line(total, columns, lead_columns + name_columns)};
  for (std::size_t i = 0; i < shown; ++i)
    block.push_back(fit_progress_line(running[i], columns, name_columns));
  // With room 1, shown is 0 and this line is left out, so the block is the total line alone.
  if (shown < running.size() && block.size() < static_cast<std::size_t>(room))
    block.push_back(
        cut_to_width("... " + std::to_string(running.size() - shown) + " more running", columns));
  return block;
}

void ProgressDisplay::draw(const std::string& lasting, const std::vector<std::string>& block) {
  // Each line overwrites the one drawn there before and erases what is left
  // of it; nothing is cleared first, so nothing flickers.
  std::string frame = cursor_up(live_lines_);
  std::size_t start = 0;
  // This expects every line of `lasting` to end in '\n', which is how lasting_lines writes them.
  while (start < lasting.size()) {
    const std::size_t end = lasting.find('\n', start);
    frame += lasting.substr(start, end - start);
    frame += kEraseToLineEnd;
    frame += '\n';
    start = end + 1;
  }
  for (const std::string& line : block) {
    frame += line;
    frame += kEraseToLineEnd;
    frame += '\n';
  }
  // Erasing below clears the lines of a longer old block that the new, shorter one did not
  // overwrite.
  frame += kEraseBelow;
  std::fputs(frame.c_str(), out_);
  std::fflush(out_);
  // Only the block is counted: lasting lines have scrolled above it, and the cursor never moves
  // back to them.
  live_lines_ = static_cast<int>(block.size());
  drawn_ = block;
  drawn_at_ = options_.now();
}

void ProgressDisplay::show(const RunPicture& picture) {
  const std::string lasting = lasting_lines(picture);
  if (options_.mode != DisplayMode::kLive) {
    if (!lasting.empty()) {
      std::fputs(lasting.c_str(), out_);
      std::fflush(out_);
    }
    return;
  }
  // A redraw is due on the first frame, or once redraw_ms has passed since the last draw.
  const bool due =
      !drawn_at_ || options_.now() - *drawn_at_ >= std::chrono::milliseconds(options_.redraw_ms);
  // A lasting line is drawn at once, so a part's end is never held back by the redraw period.
  if (lasting.empty() && !due)
    return;
  std::vector<std::string> block = live_block(picture);
  // An unchanged block is skipped without resetting drawn_at_, so the next call is still due.
  if (lasting.empty() && block == drawn_)
    return;
  draw(lasting, block);
}

void ProgressDisplay::finish(const RunPicture& picture) {
  const std::string lasting = lasting_lines(picture);
  if (options_.mode == DisplayMode::kLive) {
    // Drawing an empty block writes the lasting lines over the old block, and kEraseBelow clears
    // the rest, so no live lines stay on screen.
    draw(lasting, {});
  } else if (!lasting.empty()) {
    std::fputs(lasting.c_str(), out_);
    std::fflush(out_);
  }
}

void ProgressDisplay::summarise(const RunSummary& summary) {
  std::string text;
  // Errors-only mode prints just the failures that no ended line has shown yet; the other modes
  // print summary_lines whole.
  if (options_.mode == DisplayMode::kErrorsOnly) {
    for (const PartView& part : summary.failures) {
      if (failures_shown_.count(part.number) == 0)
        text += failure_line(part, summary.parts) + "\n";
    }
  } else {
    for (const std::string& line : summary_lines(summary)) text += line + "\n";
  }
  if (!text.empty()) {
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
  }
}

}  // namespace pelmora
