#include "app/add_links.h"

#include "library/add_video.h"
#include "service/link_classifier.h"

namespace pelmora {

AddLinksOutcome add_links(AppContext& ctx, const std::vector<std::string>& links) {
  AddLinksOutcome outcome;
  for (const std::string& link : links) {
    const LinkClassification found = classify_link(link, ctx.hosts);
    switch (found.kind) {
      case LinkKind::SingleVideo: {
        const AddVideoResult added = add_video(ctx, found.payload);
        outcome.rows_added += static_cast<int>(added.rows.size());
        if (!added.error_text.empty())
          outcome.errors.push_back(added.error_text);
        break;
      }
      case LinkKind::UploaderPage:
      case LinkKind::UploaderSpace:
      case LinkKind::Favourites:
        outcome.unsupported.push_back(link);
        break;
      case LinkKind::Unrecognised:
        ctx.status_line.show_status(kUnrecognisedLinkStatus);
        outcome.unrecognised.push_back(link);
        break;
    }
  }
  return outcome;
}

std::string download_row_line(const DownloadList& list, int row) {
  std::string line;
  for (int column = kColumnNumber; column < kDownloadColumnCount; ++column) {
    if (column > kColumnNumber)
      line += '\t';
    for (char c : list.get_cell(row, column))
      line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return line;
}

}  // namespace pelmora
