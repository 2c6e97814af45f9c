// The entry of the main road: a pasted link is classified and the add
// procedure of its kind runs (add_video_to_list for a video, add_uploader_videos for an
// uploader page or space, add_favourites for a favourites folder, add_listing
// for a collection, a series or watch later).
//
// start_add_from_link is the two download buttons' command: it runs on the
// UI thread, starts the procedure as a job of the context's runner and
// returns at once.
// run_add_procedure runs one to its end on the calling thread (the
// command-line program adds links one after another this way). Never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "service/link_classifier.h"

namespace pelmora {

// Status text of a link that names nothing the program can add.
inline constexpr std::string_view kUnrecognisedLinkStatus = "无法解析链接...";

// Index of the download-list page in "选择夹EX1".
inline constexpr int kDownloadListPage = 1;

struct AddFailure {
  std::string what;  // the BV id, or the link of a failed listing
  std::string error_text;
};

struct AddProcedureResult {
  int rows_added = 0;
  std::vector<AddFailure> failures;
};

// For the uploader kinds: shows the page link in "编辑框_解析链接2". Only for
// the eye: the procedure works on the link it is given, never on the box.
void prepare_add(AppContext& ctx, const LinkClassification& link);
// Runs the add procedure of the link's kind on the calling thread, on
// `link` alone. An unrecognised link adds nothing and shows nothing.
AddProcedureResult run_add_procedure(AppContext& ctx, const LinkClassification& link);

// Classifies the link; an unrecognised one shows "无法解析链接..." and starts
// nothing. Otherwise prepares, starts the procedure on a thread of its own
// with a copy of its payload, and with `switch_to_list` selects the download
// list's page. Returns the kind found.
LinkKind start_add_from_link(AppContext& ctx, const std::string& link, bool switch_to_list = false);

}  // namespace pelmora
