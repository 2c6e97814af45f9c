// pelmora-cli parse: shows one video's details as the parse tab does.
#include <string>

#include "app/parse_and_show.h"
#include "app/parse_report.h"
#include "programs/cli/commands.h"

namespace pelmora {

namespace {

int run_parse(CliRun& run) {
  const ParseOutcome outcome = show_video_details(run.ctx, run.invocation.arguments[0]);
  // When the link gives no video id, nothing goes to out and the command exits 1.
  if (!outcome.found_id) {
    std::fprintf(run.err, "%s\n", std::string(kParseFailed).c_str());
    return kExitFailure;
  }
  // The report is printed even when the lookup later turns out to have failed. The lookup error
  // then goes to err with the bvid, and the command exits 1.
  const std::string report = format_parse_report(run.ctx.form);
  std::fwrite(report.data(), 1, report.size(), run.out);
  std::fflush(run.out);
  if (!outcome.lookup_error.empty()) {
    std::fprintf(run.err, "parse: %s: %s\n", outcome.bvid.c_str(), outcome.lookup_error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

CliCommand parse_command() {
  return {.name = "parse",
          .arguments = "LINK",
          .summary = "show a video's details (control-name<TAB>value, pictures in bytes)",
          .options = {},
          .min_arguments = 1,
          .max_arguments = 1,
          .run = run_parse};
}

}  // namespace pelmora
