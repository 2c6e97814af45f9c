#include "app/listing_add.h"

#include <optional>

#include "app/add_commands.h"
#include "app/add_video_to_list.h"
#include "service/video_listing.h"

namespace pelmora {

namespace {

void add_listed(std::string_view bvid, const AddOneVideo& add_one, AppContext& ctx,
                ListingResult& result) {
  ++result.videos_listed;
  const AddVideoResult added = add_one ? add_one(bvid) : add_video_to_list(ctx, bvid);
  result.rows_added += static_cast<int>(added.rows.size());
  if (added.error_text.empty())
    return;
  if (is_gone_video_code(added.error_code)) {
    ++result.videos_skipped;
    return;
  }
  result.failed_videos.push_back({std::string(bvid), added.error_text});
}

// The closing message, or the failure of a list request in its place: a
// refused or failed listing is not reported as done.
void show_end(AppContext& ctx, const ListingResult& result, std::string_view done_text) {
  std::string text(result.list_error.empty() ? done_text : result.list_error);
  if (!result.failed_videos.empty())
    text += "，" + std::to_string(result.failed_videos.size()) + "个视频添加失败";
  ctx.status_line.show_status(text);
}

}  // namespace

ListingResult add_uploader_videos(AppContext& ctx, std::string_view page_link, UploaderScope scope,
                                  const AddOneVideo& add_one) {
  ListingResult result;
  const std::optional<UploaderQuery> query = uploader_query(page_link, ctx.hosts);
  if (!query) {
    result.list_error = kUnrecognisedLinkStatus;
    show_end(ctx, result, kUploaderPageDone);
    return result;
  }
  UploaderLister lister(*current_session(ctx), ctx.hosts, *query);
  // The page is at most kUploaderMaxLinkPage, so these sums stay in range.
  int seen = (query->page - 1) * kUploaderPageSize;
  const int end = query->page + kUploaderMaxPages;
  for (int number = query->page; number < end; ++number) {
    const UploaderPage page = lister.page(number);
    if (!page.error.empty()) {
      result.list_error = page.error;
      break;
    }
    for (const std::string& bvid : page.bvids) {
      if (ctx.jobs.stop_requested())
        return result;
      add_listed(bvid, add_one, ctx, result);
    }
    seen += kUploaderPageSize;
    const bool last = page.bvids.empty() || (page.total >= 0 && seen >= page.total);
    if (scope == UploaderScope::kOnePage || last)
      break;
  }
  show_end(ctx, result, kUploaderPageDone);
  return result;
}

ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one) {
  ListingResult result;
  ServiceSession& session = *current_session(ctx);
  for (int number = 1; number <= kFavouritesMaxPages; ++number) {
    const FavouritesPage page = favourites_page(session, ctx.hosts, folder_id, number);
    if (!page.error.empty()) {
      result.list_error = page.error;
      break;
    }
    if (page.listed == 0)
      break;
    for (const FavouritesEntry& entry : page.entries) {
      if (ctx.jobs.stop_requested())
        return result;
      if (entry.gone)
        ++result.videos_skipped;
      else
        add_listed(entry.bvid, add_one, ctx, result);
    }
    if (!page.has_more)
      break;
  }
  show_end(ctx, result, kFavouritesDone);
  return result;
}

}  // namespace pelmora
