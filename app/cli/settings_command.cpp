// pelmora-cli settings: prints the settings this run would use.
#include "app/cli/commands.h"
#include "app/settings_report.h"

namespace pelmora {

namespace {

int run_settings(CliRun& run) {
  // The report combines the form, the host settings and the current session's call spacing. A
  // failed flush, not the fwrite count, decides the exit code.
  std::string report = format_settings_report(run.ctx.form, run.ctx.hosts,
                                              current_session(run.ctx)->options().call_spacing_ms);
  std::fwrite(report.data(), 1, report.size(), run.out);
  return std::fflush(run.out) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand settings_command() {
  return {.name = "settings",
          .arguments = "",
          .summary = "print the effective settings (name<TAB>value) of this run",
          .options = {},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_settings};
}

}  // namespace pelmora
