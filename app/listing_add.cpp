/*
 * Each procedure gathers BV ids page by page into one vector and stops at a failed page, an empty
 * or final page, its page limit or a stop request. It then passes the ids to add_listed and counts
 * the outcome in a ListingResult. add_listed calls the given add_one for each id in turn, checking
 * for a stop before each, or else uses add_videos_in_order with the configured number of workers.
 * count_added sorts each AddVideoResult into added rows, a skipped gone video or a failure, and
 * show_end writes the closing or failure text unless a stop was requested.
 */
#include "app/listing_add.h"

#include <memory>
#include <optional>

#include "app/add_commands.h"
#include "app/add_video_to_list.h"
#include "app/ordered_adds.h"
#include "service/listing_source.h"
#include "service/video_listing.h"

namespace pelmora {

namespace {

// Rows are counted even for a video that also reports an error. An error code marking the video as
// gone counts as skipped, and any other error text counts as a failure under its id.
void count_added(std::string_view bvid, const AddVideoResult& added, ListingResult& result) {
  result.rows_added += static_cast<int>(added.rows.size());
  if (added.error_text.empty())
    return;
  if (is_gone_video_code(added.error_code)) {
    ++result.videos_skipped;
    return;
  }
  result.failed_videos.push_back({std::string(bvid), added.error_text});
}

// The listed videos: one after another through `add_one` when given (tests
// watch the order), else several at a time with their rows in list order.
void add_listed(AppContext& ctx, const std::vector<std::string>& bvids, const AddOneVideo& add_one,
                const ListingOptions& options, ListingResult& result) {
  result.videos_listed += static_cast<int>(bvids.size());
  if (add_one) {
    for (const std::string& bvid : bvids) {
      if (ctx.jobs.stop_requested())
        return;
      count_added(bvid, add_one(bvid), result);
    }
    return;
  }
  // add_videos_in_order returns one result per id in the given order, so each result lines up with
  // bvids by index.
  const std::vector<AddVideoResult> added = add_videos_in_order(ctx, bvids, options.lookup_workers);
  for (std::size_t i = 0; i < bvids.size(); ++i) count_added(bvids[i], added[i], result);
}

// The closing message, or the failure of a list request in its place: a
// refused or failed listing is not reported as done.
void show_end(AppContext& ctx, const ListingResult& result, std::string_view done_text) {
  // A failed list request replaces the closing text. For example, a full listing with two failed
  // videos shows the done text followed by "，2个视频添加失败".
  std::string text(result.list_error.empty() ? done_text : result.list_error);
  if (!result.failed_videos.empty())
    text += "，" + std::to_string(result.failed_videos.size()) + "个视频添加失败";
  ctx.status_line.show_status(text);
}

std::string_view done_text_of(LinkKind kind) {
  switch (kind) {
    case LinkKind::Collection:
      return kCollectionDone;
    case LinkKind::Series:
      return kSeriesDone;
    case LinkKind::WatchLater:
      return kWatchLaterDone;
    default:
      // Any other kind gives an empty text, which add_listing takes as a link it cannot list.
      return {};
  }
}

}  // namespace

ListingResult add_uploader_videos(AppContext& ctx, std::string_view page_link, UploaderScope scope,
                                  const AddOneVideo& add_one, const ListingOptions& options) {
  ListingResult result;
  const std::optional<UploaderQuery> query = uploader_query(page_link, ctx.hosts);
  // A link that yields no uploader query is reported with kUnrecognisedLinkStatus before any
  // request is made.
  if (!query) {
    result.list_error = kUnrecognisedLinkStatus;
    show_end(ctx, result, kUploaderPageDone);
    return result;
  }
  // The whole listing first, then its videos.
  std::vector<std::string> bvids;
  UploaderLister lister(*current_session(ctx), ctx.hosts, *query);
  // The page is at most kUploaderMaxLinkPage, so these sums stay in range.
  int seen = (query->page - 1) * kUploaderPageSize;
  const int end = query->page + kUploaderMaxPages;
  for (int number = query->page; number < end && !ctx.jobs.stop_requested(); ++number) {
    UploaderPage page = lister.page(number);
    if (!page.error.empty()) {
      result.list_error = page.error;
      break;
    }
    const bool empty = page.bvids.empty();
    for (std::string& bvid : page.bvids) bvids.push_back(std::move(bvid));
    seen += kUploaderPageSize;
    // A page is the last when it is empty, or when the entries seen reach a total the page
    // reports. A negative total is never compared, so then only an empty page or kUploaderMaxPages
    // ends the whole-space walk.
    const bool last = empty || (page.total >= 0 && seen >= page.total);
    if (scope == UploaderScope::kOnePage || last)
      break;
  }
  // What was listed before a failed page is still added.
  add_listed(ctx, bvids, add_one, options, result);
  // After a stop nothing is shown, but the result still holds what was counted.
  if (ctx.jobs.stop_requested())
    return result;
  show_end(ctx, result, kUploaderPageDone);
  return result;
}

ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one, const ListingOptions& options) {
  ListingResult result;
  std::vector<std::string> bvids;
  ServiceSession& session = *current_session(ctx);
  // Pages are numbered from 1. A page that lists nothing ends the walk before its entries are
  // read, and a gone entry counts as skipped instead of being added.
  for (int number = 1; number <= kFavouritesMaxPages && !ctx.jobs.stop_requested(); ++number) {
    FavouritesPage page = favourites_page(session, ctx.hosts, folder_id, number);
    if (!page.error.empty()) {
      result.list_error = page.error;
      break;
    }
    if (page.listed == 0)
      break;
    for (FavouritesEntry& entry : page.entries) {
      if (entry.gone)
        ++result.videos_skipped;
      else
        bvids.push_back(std::move(entry.bvid));
    }
    if (!page.has_more)
      break;
  }
  add_listed(ctx, bvids, add_one, options, result);
  if (ctx.jobs.stop_requested())
    return result;
  show_end(ctx, result, kFavouritesDone);
  return result;
}

ListingResult add_listing(AppContext& ctx, const LinkClassification& link,
                          const AddOneVideo& add_one, const ListingOptions& options) {
  ListingResult result;
  const std::string_view done_text = done_text_of(link.kind);
  std::unique_ptr<ListingSource> source;
  // Only the three kinds with a closing text get a source. For any other kind, source stays empty
  // and the unrecognised status is shown.
  if (!done_text.empty())
    source = make_listing_source(*current_session(ctx), ctx.hosts, link);
  if (!source) {
    result.list_error = kUnrecognisedLinkStatus;
    show_end(ctx, result, done_text);
    return result;
  }
  std::vector<std::string> bvids;
  for (int number = 1; number <= source->max_pages() && !ctx.jobs.stop_requested(); ++number) {
    ListedPage page = source->page(number);
    if (!page.error.empty()) {
      result.list_error = page.error;
      break;
    }
    for (ListedVideo& video : page.videos) {
      if (video.gone)
        ++result.videos_skipped;
      else
        bvids.push_back(std::move(video.bvid));
    }
    if (!page.has_more)
      break;
  }
  add_listed(ctx, bvids, add_one, options, result);
  if (ctx.jobs.stop_requested())
    return result;
  show_end(ctx, result, done_text);
  return result;
}

}  // namespace pelmora
