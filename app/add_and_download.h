// The whole run of `pelmora-cli add`: every link is classified first (an
// unrecognised one stops the run before anything is added), then each link's
// add procedure runs to its end, one after another; then the dispatcher ticks
// until no task waits and no transfer runs, with live progress on `out`.
// Afterwards one tab-separated line per row (columns 1 to 9) and the status
// line. Runs on the calling thread; never throws.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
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

struct AddAndDownloadOptions {
  std::vector<std::string> links;
  bool download = true;  // false: lay out the library and list the tasks only
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int tick_ms = 1000;  // the dispatcher's period
  int refresh_ms = 250;
  int plain_interval_ms = 2000;
  std::optional<bool> terminal;  // unset: whether `out` is a terminal
  DownloadEngineOptions engine;
};

// One of the exit codes above.
int add_and_download(AppContext& ctx, const AddAndDownloadOptions& options);

}  // namespace pelmora
