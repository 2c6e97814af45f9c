/*
 * Runs links one at a time on the calling thread and sums their rows and failures. It also formats
 * a download-list row as one tab-separated line.
 */
#include "app/add_links.h"

#include "service/link_classifier.h"

namespace pelmora {

AddLinksOutcome add_links(AppContext& ctx, const std::vector<std::string>& links) {
  AddLinksOutcome outcome;
  for (const std::string& link : links) {
    const LinkClassification found = classify_link(link, ctx.hosts);
    if (found.kind == LinkKind::Unrecognised) {
      ctx.status_line.show_status(kUnrecognisedLinkStatus);
      outcome.unrecognised.push_back(link);
      continue;
    }
    // Each link's add procedure finishes before the next link is classified, so rows keep the
    // order of the links.
    prepare_add(ctx, found);
    AddProcedureResult added = run_add_procedure(ctx, found);
    outcome.rows_added += added.rows_added;
    for (AddFailure& failure : added.failures) outcome.failures.push_back(std::move(failure));
  }
  return outcome;
}

std::string download_row_line(const DownloadList& list, int row) {
  std::string line;
  // Only columns from kColumnNumber up to kDownloadColumnCount are joined; a tab goes before each
  // cell except the first.
  for (int column = kColumnNumber; column < kDownloadColumnCount; ++column) {
    if (column > kColumnNumber)
      line += '\t';
    for (char c : list.get_cell(row, column))
      line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return line;
}

}  // namespace pelmora
