// pelmora-cli add: adds videos to the library and downloads them.
#include "app/add_and_download.h"
#include "programs/cli/commands.h"

namespace pelmora {

namespace {

// --json takes precedence when --quiet is also given; with neither, the output stays at
// AddAndDownloadOptions' default. The exit code is add_and_download's own.
int run_add(CliRun& run) {
  AddAndDownloadOptions options;
  options.links = run.invocation.arguments;
  options.download = !run.invocation.has("--no-download");
  if (run.invocation.has("--json"))
    options.output = AddOutput::kJson;
  else if (run.invocation.has("--quiet"))
    options.output = AddOutput::kQuiet;
  options.out = run.out;
  options.err = run.err;
  return add_and_download(run.ctx, options);
}

}  // namespace

CliCommand add_command() {
  // A max_arguments of -1 means no upper bound, since argument_count_fits treats any negative
  // maximum as unlimited.
  return {.name = "add",
          .arguments = "LINK...",
          .summary =
              "add videos, uploader pages, favourites folders, collections, series or "
              "watch later and download them",
          .options = {{"--no-download", "", "only lay out the library and list the tasks"},
                      {"--quiet", "", "show nothing but what failed"},
                      {"--json", "", "write JSON lines only: one per row change, then a summary"}},
          .min_arguments = 1,
          .max_arguments = -1,
          .run = run_add};
}

}  // namespace pelmora
