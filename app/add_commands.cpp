/*
 * Maps a classified link to its add procedure and turns each procedure's result into a shared
 * AddProcedureResult of rows added and failures. start_add_from_link classifies, calls prepare_add
 * and then runs run_add_procedure on a job of the context's runner. The job gets its own copy of
 * the classification.
 */
#include "app/add_commands.h"

#include <utility>

#include "app/add_video_to_list.h"
#include "app/listing_add.h"
#include "library/add_video.h"
#include "ui/control_names.h"

namespace pelmora {

namespace {

// Video failures are keyed by their BV id, and then a failure of the listing itself is keyed by
// `link`. That keeps per-video failures ahead of the listing's own failure.
AddProcedureResult from_listing(const ListingResult& listing, const std::string& link) {
  AddProcedureResult result;
  result.rows_added = listing.rows_added;
  for (const ListedVideoFailure& failed : listing.failed_videos)
    result.failures.push_back({failed.bvid, failed.error_text});
  if (!listing.list_error.empty())
    result.failures.push_back({link, listing.list_error});
  return result;
}

}  // namespace

// Only the two uploader kinds write a setting; every other kind leaves the settings untouched.
void prepare_add(AppContext& ctx, const LinkClassification& link) {
  if (link.kind == LinkKind::UploaderPage || link.kind == LinkKind::UploaderSpace)
    ctx.settings.update([&](Settings& settings) { settings.window.parse_link2 = link.payload; });
}

AddProcedureResult run_add_procedure(AppContext& ctx, const LinkClassification& link) {
  switch (link.kind) {
    case LinkKind::SingleVideo: {
      const AddVideoResult added = add_video_to_list(ctx, link.payload);
      AddProcedureResult result;
      result.rows_added = static_cast<int>(added.rows.size());
      // A video with an error can still have added rows; both the count and the failure are kept.
      if (!added.error_text.empty())
        result.failures.push_back({link.payload, added.error_text});
      return result;
    }
    case LinkKind::UploaderPage:
      return from_listing(add_uploader_videos(ctx, link.payload, UploaderScope::kOnePage),
                          link.payload);
    case LinkKind::UploaderSpace:
      return from_listing(add_uploader_videos(ctx, link.payload, UploaderScope::kWholeSpace),
                          link.payload);
    case LinkKind::Favourites:
      // Favourites and the other listings are named by the full link, while uploader listings are
      // named by their payload.
      return from_listing(add_favourites(ctx, link.payload), link.link);
    case LinkKind::Collection:
    case LinkKind::Series:
    case LinkKind::WatchLater:
      return from_listing(add_listing(ctx, link), link.link);
    case LinkKind::Unrecognised:
      break;
  }
  // An unrecognised link, or any kind not handled above, gives zero rows and no failures.
  return {};
}

LinkKind start_add_from_link(AppContext& ctx, const std::string& link, bool switch_to_list) {
  LinkClassification found = classify_link(link, ctx.hosts);
  if (found.kind == LinkKind::Unrecognised) {
    ctx.status_line.show_status(kUnrecognisedLinkStatus);
    return found.kind;
  }
  prepare_add(ctx, found);
  // The kind is saved here because `found` is moved into the job on the next line.
  const LinkKind kind = found.kind;
  // The thread owns its copy, so a second command cannot change this one.
  // A thread that cannot be created is not reported: the command returns at once.
  ctx.jobs.start([&ctx, found = std::move(found)] { run_add_procedure(ctx, found); });
  if (switch_to_list)
    ctx.form.set_selected_page(ctl::kMainTabs, kDownloadListPage);
  return kind;
}

}  // namespace pelmora
