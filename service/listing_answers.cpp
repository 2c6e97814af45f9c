/*
 * Builds the page addresses of the collection, series and watch-later list calls and reads their
 * JSON answers into ListedPage. All three readers share read_archives, which keeps entries that
 * have a plain id or a negative state and takes the reported total from one or two paths. It
 * derives has_more from that total or, when there is none, from whether the page came back full.
 * The collection reader adds the meta publication time, and the watch-later reader lets an
 * explicit has_more of false end the list. The text overloads parse once and delegate.
 */
#include "service/listing_answers.h"

#include <algorithm>
#include <charconv>

#include "service/video_id.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// A whole number of the answer; -1 when missing, negative or not a number
// (a count or a time below zero says nothing a reader could use).
std::int64_t number_or_unknown(const JsonDoc& doc, std::string_view path) {
  const std::string text = doc.get_id_text(path);
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole text, so "12a" or an empty text gives -1, and so does "-3".
  return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

// The entries of `list` (a path to an array of archives), the reported total
// (at `total_path`, else at `other_total_path`) and whether a later page may
// hold more.
ListedPage read_archives(const JsonDoc& doc, const std::string& list, std::string_view total_path,
                         std::string_view other_total_path, int page, int page_size) {
  ListedPage result;
  // A negative count from the document is treated as no entries.
  const int listed = std::max(doc.count(list), 0);
  result.listed = listed;
  for (int i = 0; i < listed; ++i) {
    const std::string item = list + "[" + std::to_string(i) + "]";
    ListedVideo video;
    video.bvid = doc.get_text(item + ".bvid");
    // An id that isn't plain is dropped, but the entry may still be kept below as gone.
    if (!is_plain_video_id(video.bvid))
      video.bvid.clear();
    // Deleted (-100), locked (-4) or not yet public: the service still lists it.
    video.gone = doc.get_id_text(item + ".state").starts_with('-');
    // Entries that are neither gone nor carry a plain id count in listed only.
    if (video.gone || !video.bvid.empty())
      result.videos.push_back(std::move(video));
  }
  result.total = number_or_unknown(doc, total_path);
  if (result.total < 0 && !other_total_path.empty())
    result.total = number_or_unknown(doc, other_total_path);
  if (listed == 0) {
    result.has_more = false;
  } else if (result.total >= 0) {
    // The product is taken in int64. For page 2 of 30 against a total of 61, 60 < 61, so a third
    // page is read; with a total of 60 it is not.
    result.has_more = static_cast<std::int64_t>(page) * page_size < result.total;
  } else {
    // Without a total, a full page suggests more, and a short page ends the list.
    result.has_more = listed >= page_size;
  }
  return result;
}

JsonDoc parsed(std::string_view text) {
  JsonDoc doc;
  doc.parse(text);
  return doc;
}

}  // namespace

std::string collection_page_address(std::string_view mid, std::string_view season_id, int page,
                                    const ServiceHosts& hosts) {
  return service_address(hosts.api_host,
                         "/x/polymer/web-space/seasons_archives_list?mid=" + std::string(mid) +
                             "&season_id=" + std::string(season_id) +
                             "&sort_reverse=false&page_num=" + std::to_string(page) +
                             "&page_size=" + std::to_string(kCollectionPageSize));
}

std::string series_page_address(std::string_view mid, std::string_view series_id, int page,
                                const ServiceHosts& hosts) {
  return service_address(hosts.api_host,
                         "/x/series/archives?mid=" + std::string(mid) +
                             "&series_id=" + std::string(series_id) +
                             "&only_normal=true&sort=asc&pn=" + std::to_string(page) +
                             "&ps=" + std::to_string(kSeriesPageSize));
}

std::string watch_later_page_address(int page, const ServiceHosts& hosts) {
  return service_address(hosts.api_host, "/x/v2/history/toview/web?pn=" + std::to_string(page) +
                                             "&ps=" + std::to_string(kWatchLaterPageSize) +
                                             "&viewed=0&key=&asc=false&need_split=true&"
                                             "web_location=333.881");
}

ListedPage read_collection_page(const JsonDoc& answer, int page) {
  ListedPage result = read_archives(answer, "data.archives", "data.page.total", "data.meta.total",
                                    page, kCollectionPageSize);
  // The newest video's publication: the collection changes when one is added.
  result.updated = number_or_unknown(answer, "data.meta.ptime");
  return result;
}

ListedPage read_series_page(const JsonDoc& answer, int page) {
  return read_archives(answer, "data.archives", "data.page.total", {}, page, kSeriesPageSize);
}

ListedPage read_watch_later_page(const JsonDoc& answer, int page) {
  ListedPage result =
      read_archives(answer, "data.list", "data.count", {}, page, kWatchLaterPageSize);
  // Only a literal JSON false overrides; a missing has_more keeps the total-based answer.
  if (const std::string more = answer.get_json("data.has_more"); more == "false")
    result.has_more = false;
  return result;
}

ListedPage read_collection_page(std::string_view answer_text, int page) {
  return read_collection_page(parsed(answer_text), page);
}

ListedPage read_series_page(std::string_view answer_text, int page) {
  return read_series_page(parsed(answer_text), page);
}

ListedPage read_watch_later_page(std::string_view answer_text, int page) {
  return read_watch_later_page(parsed(answer_text), page);
}

}  // namespace pelmora
