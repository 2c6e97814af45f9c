// The whole run of `pelmora-cli add`: every link is classified first (an
// unrecognised one stops the run before anything is added), then each link's
// add procedure runs to its end, one after another; then the dispatcher ticks
// until no task waits and no transfer runs, and a summary ends the run.
//
// Where things go:
// - normal, `out` a terminal: the live display and the summary on `out`
//   (with --no-download the rows' lines described next, then the summary);
// - normal, `out` no terminal: on `out` one tab-separated line per row
//   (columns 1 to 9) and the status line, for scripts; the progress and the
//   summary on `err`, live when `err` is a terminal, else as plain lines;
// - quiet: the rows' table as above when `out` is no terminal; on `err` only
//   what failed;
// - JSON: on `out` JSON lines only (see app/json_progress.h); on `err` only
//   what failed.
// Links and lookups that failed always go to `err`. Runs on the calling
// thread; never throws.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/progress_display.h"
#include "download/download_engine.h"

namespace pelmora {

// Every link, listing page and video was added and every row ended "完成" or
// "已存在" (without downloading: rows were added).
inline constexpr int kAddExitOk = 0;
// A link, listing page or video lookup failed (each named on `err`; the rest
// is still added and downloaded), a row ended otherwise, or nothing was added.
// Videos the service marks as gone are passed over and fail nothing.
inline constexpr int kAddExitFailed = 1;
// A link was not recognised; nothing was added.
inline constexpr int kAddExitUnrecognised = 2;

enum class AddOutput { kNormal, kQuiet, kJson };

struct AddAndDownloadOptions {
  std::vector<std::string> links;
  bool download = true;  // false: lay out the library and list the tasks only
  AddOutput output = AddOutput::kNormal;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int tick_ms = 1000;  // the dispatcher's period
  int refresh_ms = 250;
  int redraw_ms = 250;                   // the live display's least pause between redraws
  int json_progress_interval_ms = 1000;  // per row, while it runs
  // Whether `out` and `err` are terminals; unset: asked of the streams.
  std::optional<bool> terminal;
  std::optional<bool> err_terminal;
  // The terminal's size; unset: asked of it at every redraw.
  std::optional<TerminalSize> terminal_size;
  DownloadEngineOptions engine;
};

// One of the exit codes above.
int add_and_download(AppContext& ctx, const AddAndDownloadOptions& options);

}  // namespace pelmora
