// The two listing procedures: add_uploader_page adds the videos of one page
// of an uploader's list, add_favourites walks a favourites folder page by
// page (at most 50 pages of 20). Each calls the add procedure once per listed
// video, in list order, on the calling thread, and ends with a message on the
// status line.
//
// They run on a worker thread (a command starts them with run_detached);
// several may run at once and meet only in the list lock that the add
// procedure takes. Never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "library/add_video.h"
#include "service/service_hosts.h"

namespace pelmora {

inline constexpr std::string_view kUploaderPageDone = "整页添加完成";
inline constexpr std::string_view kFavouritesDone = "添加收藏夹完成";

inline constexpr int kUploaderPageSize = 30;
inline constexpr int kFavouritesPageSize = 20;
inline constexpr int kFavouritesMaxPages = 50;

// Adds one listed video; add_video when empty.
using AddOneVideo = std::function<AddVideoResult(std::string_view bvid)>;

struct ListedVideoFailure {
  std::string bvid;
  std::string error_text;
};

struct ListingResult {
  int videos_listed = 0;  // BV ids handed to the add procedure
  int rows_added = 0;
  std::vector<ListedVideoFailure> failed_videos;
  // Set when a list request failed (the service's refusal or error code, or
  // no answer): the status line shows it instead of the closing message.
  std::string list_error;
};

// The uploader-list address of a page link: the space origin becomes the list
// call, "/video?" the page size, "page=" the page number, every occurrence,
// letter case ignored. A link on another origin stays as it is.
std::string uploader_list_address(std::string_view page_link, const ServiceHosts& hosts);
// The favourites-list address of one page (from 1) of a folder.
std::string favourites_page_address(std::string_view folder_id, int page,
                                    const ServiceHosts& hosts);

// Reads the page link from "编辑框_解析链接2" once, at its start.
ListingResult add_uploader_page(AppContext& ctx, const AddOneVideo& add_one = {});
ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one = {});

}  // namespace pelmora
