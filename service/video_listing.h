// The listing procedures: add_uploader_videos adds the videos of one page of
// an uploader's list or of the whole space, add_favourites walks a favourites
// folder page by page (at most 50 pages of 20). Each calls the add procedure
// once per listed video, in list order, on the calling thread, and ends with
// a message on the status line.
//
// The uploader list is asked signed. When the service refuses the signed
// call and the keyword search of the uploader's archives (no signature) lists
// the same videos (no partition filter, newest first), that search stands in
// for the rest of the listing; otherwise the refusal is waited out like any
// other. List calls go through the context's service session, so refusals
// are waited out there and a listing still refused ends with the service's
// message.
//
// The closing message says how many listed videos could not be added
// ("，" + M + "个视频添加失败"); videos the service marks as gone are passed
// over and are no failures.
//
// They run on a worker thread (a command starts them with run_detached);
// several may run at once and meet only in the list lock that the add
// procedure takes. Never throws.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "library/add_video.h"
#include "service/service_hosts.h"
#include "service/wbi_signer.h"

namespace pelmora {

inline constexpr std::string_view kUploaderPageDone = "整页添加完成";
inline constexpr std::string_view kFavouritesDone = "添加收藏夹完成";

inline constexpr int kUploaderPageSize = 30;
inline constexpr int kFavouritesPageSize = 20;
inline constexpr int kFavouritesMaxPages = 50;
// A space is read until a page comes back empty or the reported count is
// reached; this bounds a service that never says either.
inline constexpr int kUploaderMaxPages = 1000;
// The highest page a link may name: far past any uploader's last page, and
// low enough that counting on from it cannot overflow.
inline constexpr int kUploaderMaxLinkPage = 1000000;
static_assert(kUploaderMaxLinkPage + kUploaderMaxPages <=
              std::numeric_limits<int>::max() / kUploaderPageSize);

// Adds one listed video; add_video when empty.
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

// What an uploader page link asks for: the uploader and the page's filters.
struct UploaderQuery {
  std::string mid;
  std::string tid = "0";
  int page = 1;
  std::string keyword;
  std::string order = "pubdate";
};

// The query of a page link of the space host ("/MID/video?tid=0&page=2&
// keyword=&order=pubdate"; "pn=" also names the page), letter case ignored;
// nullopt when the link is not one or names a page past kUploaderMaxLinkPage.
std::optional<UploaderQuery> uploader_query(std::string_view page_link, const ServiceHosts& hosts);
// The parameters of the signed list call for one page, as a browser sends them.
QueryParams uploader_list_params(const UploaderQuery& query, int page);
// The unsigned keyword search of the same uploader's archives, one page.
std::string uploader_archives_address(const UploaderQuery& query, int page,
                                      const ServiceHosts& hosts);
// The favourites-list address of one page (from 1) of a folder.
std::string favourites_page_address(std::string_view folder_id, int page,
                                    const ServiceHosts& hosts);

enum class UploaderScope { kOnePage, kWholeSpace };

// Whether the unsigned archive search lists what the query asks for.
bool archives_list_the_same(const UploaderQuery& query);

// `page_link` is the uploader page link the procedure was started with. One
// page adds the page the link names; the whole space starts there and goes on.
ListingResult add_uploader_videos(AppContext& ctx, std::string_view page_link, UploaderScope scope,
                                  const AddOneVideo& add_one = {});
ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one = {});

}  // namespace pelmora
