// pelmora-cli refresh-danmaku DIR: rebuilds every ASS danmaku file below DIR
// with the current comments, as the settings page's refresh does.
#include <string>

#include "library/danmaku_refresh.h"
#include "programs/cli/commands.h"
#include "web/path_checks.h"

namespace pelmora {

namespace {

int run_refresh_danmaku(CliRun& run) {
  const std::string& folder = run.invocation.arguments.front();
  // A path that is not a folder is a usage error (exit 2), and nothing is refreshed.
  if (!directory_exists(folder)) {
    std::fprintf(run.err, "pelmora-cli refresh-danmaku: %s is no folder\n", folder.c_str());
    return kExitUsage;
  }
  DanmakuRefreshOptions options;
  options.folder = folder;
  options.run_directory = run.ctx.run_directory;
  options.hosts = run.ctx.hosts;
  options.session = current_session(run.ctx);
  options.settings = danmaku_settings_from(run.ctx.settings.get().danmaku, run.ctx.hosts);
  // Progress goes through the context's status line. The result carries the summary text and two
  // failure counts.
  const DanmakuRefreshResult result = refresh_danmaku(options, run.ctx.status_line);
  std::fprintf(run.out, "%s\n", result.status_text.c_str());
  // The summary line is always printed. The counts go to err only when at least one file failed.
  if (result.fetch_failed > 0 || result.write_failed > 0) {
    std::fprintf(run.err,
                 "pelmora-cli refresh-danmaku: %d left as they were (no comments), %d "
                 "not writable\n",
                 result.fetch_failed, result.write_failed);
  }
  const bool flushed = std::fflush(run.out) == 0;
  // Exits 0 only when standard output flushed and neither count is above zero.
  return flushed && result.fetch_failed == 0 && result.write_failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand refresh_danmaku_command() {
  return {.name = "refresh-danmaku",
          .arguments = "DIR",
          .summary = "rebuild every .ass danmaku file below DIR with the current comments",
          .options = {},
          .min_arguments = 1,
          .max_arguments = 1,
          .run = run_refresh_danmaku};
}

}  // namespace pelmora
