// pelmora-cli add: adds videos to the library and the download list.
#include <string>

#include "app/add_links.h"
#include "app/cli/commands.h"
#include "service/link_classifier.h"

namespace pelmora {

namespace {

constexpr std::string_view kStatusPrefix = "Pelmora - ";

// Checks all links before touching the library, then adds them and prints every download-list row
// and the status title to out. Success needs at least one added row.
int run_add(CliRun& run) {
  const std::vector<std::string>& links = run.invocation.arguments;
  // Every link is checked first, so a typo adds nothing at all.
  bool all_recognised = true;
  for (const std::string& link : links) {
    // classify_link here only decides whether a link is recognised; add_links reports the kinds it
    // cannot add in outcome.unsupported.
    if (classify_link(link, run.ctx.hosts).kind == LinkKind::Unrecognised) {
      std::fprintf(run.err, "%s %s\n", std::string(kUnrecognisedLinkStatus).c_str(), link.c_str());
      all_recognised = false;
    }
  }
  if (!all_recognised)
    return kExitUsage;
  // The note goes to err so that out holds only the row listing and the title.
  if (!run.invocation.has("--no-download")) {
    std::fputs("pelmora-cli add: downloading is not available yet; adding without it\n", run.err);
  }

  const AddLinksOutcome outcome = add_links(run.ctx, links);
  for (const std::string& link : outcome.unsupported) {
    std::fprintf(run.err,
                 "pelmora-cli add: %s: uploader pages and favourites folders are not "
                 "supported yet\n",
                 link.c_str());
  }
  const DownloadList& list = run.ctx.download_list;
  // Prints the whole list, not only the rows just added.
  for (int row = 0; row < list.row_count(); ++row)
    std::fprintf(run.out, "%s\n", download_row_line(list, row).c_str());
  const std::string title = run.ctx.status_line.status_title();
  std::fprintf(run.out, "%s\n", title.c_str());
  std::fflush(run.out);
  if (outcome.rows_added > 0)
    return kExitOk;
  // When nothing was added, the status title carries the reason after the "Pelmora - " prefix; the
  // prefix is stripped for err, so "Pelmora - X" prints "X".
  if (title.starts_with(kStatusPrefix))
    std::fprintf(run.err, "%s\n", title.substr(kStatusPrefix.size()).c_str());
  else
    std::fputs("pelmora-cli add: nothing was added\n", run.err);
  return kExitFailure;
}

}  // namespace

CliCommand add_command() {
  return {.name = "add",
          .arguments = "LINK...",
          .summary = "add videos (BV ids or video links; not yet uploader pages or favourites)",
          .options = {{"--no-download", "", "only lay out the library and list the tasks"}},
          .min_arguments = 1,
          .max_arguments = -1,
          .run = run_add};
}

}  // namespace pelmora
