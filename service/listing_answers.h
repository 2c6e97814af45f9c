// The service's collection (合集), series (列表) and watch-later (稍后再看)
// listings as addresses and pure readers of their answers, one page at a
// time. The readers see only the answer's text, so that tests can feed them
// the service's shapes without the network. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "service/listing_source.h"
#include "service/service_hosts.h"

namespace pelmora {

class JsonDoc;

// Page sizes as the web pages ask for them.
inline constexpr int kCollectionPageSize = 30;
inline constexpr int kSeriesPageSize = 30;
inline constexpr int kWatchLaterPageSize = 20;
// Bounds for a service that never says "no more": collections and series of
// far more videos than any uploader keeps together, and a full watch-later
// list (1000 videos).
inline constexpr int kListMaxPages = 1000;
inline constexpr int kWatchLaterMaxPages = 50;

// "/x/polymer/web-space/seasons_archives_list", in the uploader's own order.
std::string collection_page_address(std::string_view mid, std::string_view season_id, int page,
                                    const ServiceHosts& hosts);
// "/x/series/archives", oldest first.
std::string series_page_address(std::string_view mid, std::string_view series_id, int page,
                                const ServiceHosts& hosts);
// "/x/v2/history/toview/web", the logged-in account's list, newest first.
std::string watch_later_page_address(int page, const ServiceHosts& hosts);

// Page `page` (from 1) of each answer. Entries whose "state" is below 0
// (deleted, locked, under review) are gone; entries without a plain id
// (bangumi episodes in watch later) count in `listed` only. `has_more` says
// whether a page after this one may hold more: by the reported total, else
// by a full page.
ListedPage read_collection_page(std::string_view answer_text, int page);
ListedPage read_series_page(std::string_view answer_text, int page);
ListedPage read_watch_later_page(std::string_view answer_text, int page);
// The same, of an answer parsed already: a caller that reads one answer
// several ways parses it once.
ListedPage read_collection_page(const JsonDoc& answer, int page);
ListedPage read_series_page(const JsonDoc& answer, int page);
ListedPage read_watch_later_page(const JsonDoc& answer, int page);

}  // namespace pelmora
