// Every listing the service has, behind one reader: favourites folders,
// uploader pages and spaces, collections, series and watch later. A reader
// gives one page at a time as data, with what a caller needs to decide
// whether to read on: whether the list is newest first, the total the
// service reports and the list's update time where the answer has one.
//
// The add procedures and the sync rounds walk these pages; nothing here adds
// a video. Calls go through the given session (CallKind::kList), so refusals
// are waited out there. Blocking, on the calling worker thread; never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/link_classifier.h"
#include "service/service_hosts.h"
#include "service/service_session.h"

namespace pelmora {

// The failure text of watch later without a login: the list is the account's own.
inline constexpr std::string_view kWatchLaterNeedsLogin = "稍后再看需要登录，请先扫码登录";

struct ListedVideo {
  std::string bvid;   // a plain id; empty for a gone entry without one
  bool gone = false;  // deleted or hidden: passed over, never a failure
};

struct ListedPage {
  std::vector<ListedVideo> videos;  // usable and gone entries, in list order
  int listed = 0;                   // entries on the page, usable or not
  bool has_more = false;            // a later page may hold more
  std::int64_t total = -1;          // the service's count of the whole list; -1 unknown
  std::int64_t updated = -1;        // the list's update time (Unix seconds); -1 unknown
  // The failure text of a failed list call (the service's message on a
  // refusal, else its code); the page holds nothing then.
  std::string error;
};

class ListingSource {
 public:
  virtual ~ListingSource() = default;
  // Page `number`, from 1.
  virtual ListedPage page(int number) = 0;
  // Whether the newest entries come first (favourites, uploaders, watch
  // later), so that a reader of news may stop at a page it knows.
  virtual bool newest_first() const = 0;
  // The most pages worth reading; a service that never says "no more" stops here.
  virtual int max_pages() const = 0;
};

// The reader of a classified listing link; null for a single video or an
// unrecognised link. An uploader page link reads from its page onwards.
std::unique_ptr<ListingSource> make_listing_source(ServiceSession& session,
                                                   const ServiceHosts& hosts,
                                                   const LinkClassification& link);

}  // namespace pelmora
