// pelmora-cli fetch URL PATH: one transfer into PATH the way a task runs it,
// with live progress.
#include "app/fetch_file.h"
#include "programs/cli/commands.h"

namespace pelmora {

namespace {

int run_fetch(CliRun& run) {
  FetchFileOptions options;
  options.address = run.invocation.arguments[0];
  options.path = run.invocation.arguments[1];
  options.out = run.out;
  options.err = run.err;
  return fetch_file(run.ctx, options) ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand fetch_command() {
  return {.name = "fetch",
          .arguments = "URL PATH",
          .summary = "download one file into PATH as a task does, with live progress",
          .options = {},
          .min_arguments = 2,
          .max_arguments = 2,
          .run = run_fetch};
}

}  // namespace pelmora
