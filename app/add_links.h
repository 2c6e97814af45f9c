// Adding pasted links one after another and waiting for each, as the
// command-line program does; the window starts the same procedures on
// threads of their own instead. Runs on the calling thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"

namespace pelmora {

// Status text of a link that names nothing the program can add.
inline constexpr std::string_view kUnrecognisedLinkStatus = "无法解析链接...";

struct AddLinksOutcome {
  int rows_added = 0;
  std::vector<std::string> unrecognised;  // shown as kUnrecognisedLinkStatus
  // Uploader pages and favourites folders: not supported here yet.
  std::vector<std::string> unsupported;
  // Messages the add procedures put on the status line, in order.
  std::vector<std::string> errors;
};

// For each link in order: classify it and run the add procedure of its kind
// to the end. Single videos are added; unrecognised links show their status
// text and add nothing.
AddLinksOutcome add_links(AppContext& ctx, const std::vector<std::string>& links);

// Cells 1 to 9 of a download-list row joined by tabs (no line end); tabs and
// line breaks inside a cell become spaces so that a row stays one line.
std::string download_row_line(const DownloadList& list, int row);

}  // namespace pelmora
