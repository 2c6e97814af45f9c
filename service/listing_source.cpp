/*
 * Puts each listing kind behind ListingSource: favourites go through favourites_page, uploader
 * pages through UploaderLister, and collections, series and watch later through ArchiveListSource.
 * A ListShape configures ArchiveListSource with an address builder, a reader and limits. Each
 * page() answers numbers outside 1..max_pages with an empty page, turns a failed call into a page
 * holding only error, and clears has_more at the last allowed page. make_listing_source picks the
 * source from the link's kind and returns null when its payload can't be parsed.
 */
#include "service/listing_source.h"

#include <optional>
#include <utility>

#include "service/listing_answers.h"
#include "service/service_call.h"
#include "service/video_listing.h"

namespace pelmora {

namespace {

// The page of a failed list call: nothing on it, nothing after it.
ListedPage failed_page(std::string error) {
  ListedPage page;
  page.error = std::move(error);
  return page;
}

class FavouritesSource : public ListingSource {
 public:
  FavouritesSource(ServiceSession& session, ServiceHosts hosts, std::string folder_id)
      : session_(session), hosts_(std::move(hosts)), folder_id_(std::move(folder_id)) {}

  ListedPage page(int number) override {
    // Out-of-range numbers return an empty page with has_more false, so a walker stops without a
    // call.
    if (number < 1 || number > kFavouritesMaxPages)
      return {};
    FavouritesPage answer = favourites_page(session_, hosts_, folder_id_, number);
    if (!answer.error.empty())
      return failed_page(std::move(answer.error));
    ListedPage page;
    for (FavouritesEntry& entry : answer.entries)
      page.videos.push_back({std::move(entry.bvid), entry.gone});
    page.listed = answer.listed;
    // There is more only if the answer says so, the page had entries and the page bound isn't
    // reached yet.
    page.has_more = answer.has_more && answer.listed > 0 && number < kFavouritesMaxPages;
    page.total = answer.total;
    page.updated = answer.updated;
    return page;
  }
  bool newest_first() const override { return true; }
  int max_pages() const override { return kFavouritesMaxPages; }

 private:
  ServiceSession& session_;
  const ServiceHosts hosts_;
  const std::string folder_id_;
};

// An uploader page link: that page alone, or with `whole_space` the pages
// from it onwards until the reported count is reached.
class UploaderSource : public ListingSource {
 public:
  // Members initialise in declaration order, so query_ copies the query before lister_ takes it by
  // move.
  UploaderSource(ServiceSession& session, const ServiceHosts& hosts, UploaderQuery query,
                 bool whole_space)
      : query_(query), whole_space_(whole_space), lister_(session, hosts, std::move(query)) {}

  ListedPage page(int number) override {
    if (number < 1 || number > max_pages())
      return {};
    // The link's page is at most kUploaderMaxLinkPage, so these sums stay in range.
    const int service_page = query_.page + number - 1;
    UploaderPage answer = lister_.page(service_page);
    if (!answer.error.empty())
      return failed_page(std::move(answer.error));
    ListedPage page;
    for (std::string& bvid : answer.bvids) page.videos.push_back({std::move(bvid), false});
    page.listed = answer.listed;
    page.total = answer.total;
    // With a page size of 25 and a total of 100, service page 4 gives 100 >= 100 and is the last;
    // an empty page is the last whatever the total.
    const bool last = answer.listed == 0 ||
                      (answer.total >= 0 && service_page * kUploaderPageSize >= answer.total);
    // A single page link never reads on, whatever the service reports.
    page.has_more = whole_space_ && !last && number < max_pages();
    return page;
  }
  // Only the publication order puts the newest first.
  bool newest_first() const override { return query_.order == "pubdate"; }
  int max_pages() const override { return whole_space_ ? kUploaderMaxPages : 1; }

 private:
  const UploaderQuery query_;
  const bool whole_space_;
  UploaderLister lister_;
};

using ListAddress = std::string (*)(const std::string& mid, const std::string& id, int page,
                                    const ServiceHosts& hosts);
using ListReader = ListedPage (*)(std::string_view answer_text, int page);

// How one kind of list is asked for and read.
struct ListShape {
  // address builds the page URL from mid, id and page number; reader turns the answer text into a
  // ListedPage.
  ListAddress address;
  ListReader reader;
  bool newest_first;
  int max_pages;
  // The failure text of a -101 answer ("not logged in") for an account's
  // own list; empty for lists anyone may read.
  std::string_view needs_login;
};

// Collections, series and watch later: one list call per page, read by the
// pure readers of listing_answers.h.
class ArchiveListSource : public ListingSource {
 public:
  ArchiveListSource(ServiceSession& session, ServiceHosts hosts, std::string mid, std::string id,
                    const ListShape& shape)
      : session_(session),
        hosts_(std::move(hosts)),
        mid_(std::move(mid)),
        id_(std::move(id)),
        shape_(shape) {}

  ListedPage page(int number) override {
    if (number < 1 || number > shape_.max_pages)
      return {};
    const ServiceResponse answer =
        service_get_json(session_, shape_.address(mid_, id_, number, hosts_), CallKind::kList);
    if (!answer.ok()) {
      // -101 means not logged in; only a shape that needs a login replaces the service's text with
      // its own.
      if (answer.code == "-101" && !shape_.needs_login.empty())
        return failed_page(std::string(shape_.needs_login));
      return failed_page(list_failure_text(answer));
    }
    ListedPage page = shape_.reader(answer.text, number);
    // The reader doesn't know the source's page bound, so it is applied here.
    page.has_more = page.has_more && number < shape_.max_pages;
    return page;
  }
  bool newest_first() const override { return shape_.newest_first; }
  int max_pages() const override { return shape_.max_pages; }

 private:
  ServiceSession& session_;
  const ServiceHosts hosts_;
  const std::string mid_;
  const std::string id_;
  const ListShape shape_;
};

std::string collection_address(const std::string& mid, const std::string& id, int page,
                               const ServiceHosts& hosts) {
  return collection_page_address(mid, id, page, hosts);
}

std::string series_address(const std::string& mid, const std::string& id, int page,
                           const ServiceHosts& hosts) {
  return series_page_address(mid, id, page, hosts);
}

// Watch later has no mid or id; this adapter ignores both so that it fits ListAddress.
std::string watch_later_address(const std::string&, const std::string&, int page,
                                const ServiceHosts& hosts) {
  return watch_later_page_address(page, hosts);
}

// "MID:ID" as the classifier gives it.
std::optional<std::pair<std::string, std::string>> mid_and_id(const std::string& payload) {
  const std::size_t colon = payload.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == payload.size())
    return std::nullopt;
  return std::make_pair(payload.substr(0, colon), payload.substr(colon + 1));
}

}  // namespace

std::unique_ptr<ListingSource> make_listing_source(ServiceSession& session,
                                                   const ServiceHosts& hosts,
                                                   const LinkClassification& link) {
  switch (link.kind) {
    case LinkKind::Favourites:
      return std::make_unique<FavouritesSource>(session, hosts, link.payload);
    case LinkKind::UploaderPage:
    case LinkKind::UploaderSpace: {
      // A payload the uploader parser rejects yields no source.
      std::optional<UploaderQuery> query = uploader_query(link.payload, hosts);
      if (!query)
        return nullptr;
      return std::make_unique<UploaderSource>(session, hosts, std::move(*query),
                                              link.kind == LinkKind::UploaderSpace);
    }
    case LinkKind::Collection:
    case LinkKind::Series: {
      auto ids = mid_and_id(link.payload);
      if (!ids)
        return nullptr;
      const ListShape shape =
          link.kind == LinkKind::Collection
              ? ListShape{&collection_address, &read_collection_page, false, kListMaxPages, {}}
              : ListShape{&series_address, &read_series_page, false, kListMaxPages, {}};
      return std::make_unique<ArchiveListSource>(session, hosts, std::move(ids->first),
                                                 std::move(ids->second), shape);
    }
    case LinkKind::WatchLater:
      // Empty mid and id are passed because watch later is the logged-in account's own list.
      return std::make_unique<ArchiveListSource>(
          session, hosts, std::string(), std::string(),
          ListShape{&watch_later_address, &read_watch_later_page, true, kWatchLaterMaxPages,
                    kWatchLaterNeedsLogin});
    // These kinds name no listing and fall through to null.
    case LinkKind::SingleVideo:
    case LinkKind::Unrecognised:
      break;
  }
  return nullptr;
}

}  // namespace pelmora
