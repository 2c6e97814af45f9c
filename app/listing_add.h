// The listing procedures: add_uploader_videos adds the videos of one page of
// an uploader's list or of the whole space, add_favourites walks a favourites
// folder page by page (at most 50 pages of 20), add_listing walks a
// collection, a series or the account's watch later through its
// ListingSource (listing_source.h). Each lists first, then adds
// the listed videos several at a time (see ordered_adds.h) with their rows
// in list order, and ends with a message on the status line. Videos listed
// before a list call failed are added too.
//
// The closing message says how many listed videos could not be added
// ("，" + M + "个视频添加失败"); videos the service marks as gone are passed
// over and are no failures. A failed list call ends the walk with its
// failure text instead of the closing message.
//
// They run on a worker thread (a command starts them through the job
// runner); several may run at once and meet only in the list lock that the
// add procedure's row sink takes. When the program ends (the runner is
// asked to stop) they return after the video in hand, saying nothing.
// Never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/ordered_adds.h"
#include "library/add_video.h"
#include "service/link_classifier.h"

namespace pelmora {

inline constexpr std::string_view kUploaderPageDone = "整页添加完成";
inline constexpr std::string_view kFavouritesDone = "添加收藏夹完成";
inline constexpr std::string_view kCollectionDone = "添加合集完成";
inline constexpr std::string_view kSeriesDone = "添加列表完成";
inline constexpr std::string_view kWatchLaterDone = "添加稍后再看完成";

// Adds one listed video; when empty, the listed videos are added several at
// a time (add_videos_in_order).
using AddOneVideo = std::function<AddVideoResult(std::string_view bvid)>;

struct ListedVideoFailure {
  std::string bvid;
  std::string error_text;
};

struct ListingResult {
  int videos_listed = 0;  // BV ids handed to the add procedure
  int rows_added = 0;
  // Entries the service marks as gone (deleted, hidden): passed over.
  int videos_skipped = 0;
  std::vector<ListedVideoFailure> failed_videos;
  // Set when a list request failed (the service's refusal or error code, or
  // no answer): the status line shows it instead of the closing message.
  std::string list_error;
};

enum class UploaderScope { kOnePage, kWholeSpace };

struct ListingOptions {
  int lookup_workers = kLookupWorkers;  // videos looked up and laid out at once
};

// `page_link` is the uploader page link the procedure was started with. One
// page adds the page the link names; the whole space starts there and goes on.
ListingResult add_uploader_videos(AppContext& ctx, std::string_view page_link, UploaderScope scope,
                                  const AddOneVideo& add_one = {},
                                  const ListingOptions& options = {});
ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one = {}, const ListingOptions& options = {});
// A Collection, Series or WatchLater link: every page until the source says
// no more (or its max_pages), then the closing message of its kind. Watch
// later without a login ends with kWatchLaterNeedsLogin; another kind of
// link ends with "无法解析链接..." and asks nothing.
ListingResult add_listing(AppContext& ctx, const LinkClassification& link,
                          const AddOneVideo& add_one = {}, const ListingOptions& options = {});

}  // namespace pelmora
