// Adding pasted links one after another and waiting for each, as the
// command-line program does; the window starts the same procedures on
// threads of their own instead. Runs on the calling thread.
#pragma once

#include <string>
#include <vector>

#include "app/add_commands.h"
#include "app/app_context.h"

namespace pelmora {

struct AddLinksOutcome {
  int rows_added = 0;
  std::vector<std::string> unrecognised;  // shown as kUnrecognisedLinkStatus
  // Videos whose lookup failed and listings that failed, in order; each
  // message also went to the status line.
  std::vector<AddFailure> failures;
};

// For each link in order: classify it and run the add procedure of its kind
// to the end. Unrecognised links show their status text and add nothing.
AddLinksOutcome add_links(AppContext& ctx, const std::vector<std::string>& links);

// Cells 1 to 9 of a download-list row joined by tabs (no line end); tabs and
// line breaks inside a cell become spaces so that a row stays one line.
std::string download_row_line(const DownloadList& list, int row);

}  // namespace pelmora
