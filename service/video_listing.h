// The video service's listings as data: an uploader's video list (signed,
// with the keyword search of the archives standing in where it lists the same
// videos) and a favourites folder, one page at a time, plus the pure readers
// of their answers. Nothing here adds a video or writes a row; the add
// procedures in app/ walk these pages.
//
// The uploader list is asked signed. When the service refuses the signed
// call and the keyword search of the uploader's archives (no signature) lists
// the same videos (no partition filter, newest first), that search stands in
// for the rest of the listing; otherwise the refusal is waited out like any
// other. List calls go through the given service session, so refusals are
// waited out there and a listing still refused ends with the service's
// message. Blocking, on the calling worker thread; never throws.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_call.h"
#include "service/service_hosts.h"
#include "service/service_session.h"
#include "service/wbi_signer.h"

namespace pelmora {

class JsonDoc;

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

// Lookup codes of a video that is no longer available to anyone.
bool is_gone_video_code(std::string_view code);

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

// Whether the unsigned archive search lists what the query asks for.
bool archives_list_the_same(const UploaderQuery& query);

// One page of an uploader's list as ids (plain ones only: is_plain_video_id),
// with the total the service reports.
struct UploaderPage {
  std::vector<std::string> bvids;
  int total = -1;     // unknown
  std::string error;  // the failure text of a failed list call
  int listed = 0;     // entries on the page, plain ids or not
};

// The page an answer of the signed list ("data.list.vlist", "data.page.count")
// or of the archive search ("data.archives", "data.page.total") holds.
enum class UploaderAnswer { kSignedList, kArchiveSearch };
UploaderPage read_uploader_page(std::string_view answer_text, UploaderAnswer kind);
// The same, of an answer parsed already.
UploaderPage read_uploader_page(const JsonDoc& answer, UploaderAnswer kind);

// One favourites entry: its id (a plain one, or empty for a gone entry), and
// whether the service marks it as gone (deleted by the uploader, or removed).
struct FavouritesEntry {
  std::string bvid;
  bool gone = false;
};
struct FavouritesPage {
  std::vector<FavouritesEntry> entries;  // gone ones and those with an id
  int listed = 0;                        // entries on the page, usable or not
  bool has_more = true;                  // false only when the answer says so
  std::int64_t total = -1;               // "data.info.media_count"; -1 unknown
  std::int64_t updated = -1;             // "data.info.mtime"; -1 unknown
  std::string error;
};
FavouritesPage read_favourites_page(std::string_view answer_text);
FavouritesPage read_favourites_page(const JsonDoc& answer);

// A refusal shows the service's own message; any other failure its code.
std::string list_failure_text(const ServiceResponse& answer);

// The pages of one uploader listing, asked through `session`.
class UploaderLister {
 public:
  UploaderLister(ServiceSession& session, ServiceHosts hosts, UploaderQuery query);
  UploaderPage page(int number);

 private:
  ServiceSession& session_;
  const ServiceHosts hosts_;
  const UploaderQuery query_;
  // The search would add other partitions' videos, or in another order.
  const bool may_use_archives_;
  bool use_archives_ = false;
};

// One page (from 1) of a favourites folder, asked through `session`.
FavouritesPage favourites_page(ServiceSession& session, const ServiceHosts& hosts,
                               std::string_view folder_id, int page);

}  // namespace pelmora
