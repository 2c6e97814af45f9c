#include "service/video_listing.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "service/service_call.h"
#include "service/video_id.h"
#include "web/http_text.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// What a desktop browser sends with the list call: the WebGL version and
// renderer, base64 without the last two characters, and no mouse trail.
constexpr std::string_view kWebGlVersion = "V2ViR0wgMS4wIChPcGVuR0wgRVMgMi4wIENocm9taXVtKQ";
constexpr std::string_view kWebGlRenderer =
    "QU5HTEUgKEludGVsLCBJbnRlbChSKSBVSEQgR3JhcGhpY3MgNjMwICgweDAwMDAzRTlCKSBEaXJlY3QzRDExIHZzXzVf"
    "MCBwc181XzAsIEQzRDExKUdvb2dsZSBJbmMuIChJbnRlbC";

// Favourites entries with these "attr" values are gone: 9 deleted by the
// uploader, 1 removed for another reason.
constexpr std::array<int, 2> kGoneAttributes = {1, 9};
constexpr std::array<std::string_view, 3> kGoneVideoCodes = {"62002", "62004", "62012"};

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX sequences of a link's query value as bytes; the signer encodes again.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int whole_number_or(std::string_view text, int fallback) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace

std::optional<UploaderQuery> uploader_query(std::string_view page_link, const ServiceHosts& hosts) {
  const std::string link = ascii_lower(page_link);
  const std::string base = ascii_lower(service_origin(hosts.space_host)) + "/";
  if (!link.starts_with(base))
    return std::nullopt;
  const std::size_t mid_end = link.find_first_of("/?#", base.size());
  UploaderQuery query;
  query.mid = link.substr(base.size(), mid_end - base.size());
  if (!is_digits(query.mid))
    return std::nullopt;

  const std::size_t question = page_link.find('?');
  if (question == std::string_view::npos)
    return query;
  std::string_view rest = page_link.substr(question + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::string name = ascii_lower(pair.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : percent_decoded(pair.substr(equals + 1));
    if (name == "tid" && is_digits(value)) {
      query.tid = value;
    } else if (name == "page" || name == "pn") {
      // A page past the limit is no page an uploader has; its numbers would overflow.
      if (is_digits(value) &&
          whole_number_or(value, kUploaderMaxLinkPage + 1) > kUploaderMaxLinkPage)
        return std::nullopt;
      query.page = std::max(1, whole_number_or(value, 1));
    } else if (name == "keyword") {
      query.keyword = value;
    } else if (name == "order" && !value.empty()) {
      query.order = value;
    }
  }
  return query;
}

QueryParams uploader_list_params(const UploaderQuery& query, int page) {
  return {{"mid", query.mid},
          {"ps", std::to_string(kUploaderPageSize)},
          {"tid", query.tid},
          {"pn", std::to_string(page)},
          {"keyword", query.keyword},
          {"order", query.order},
          {"platform", "web"},
          {"web_location", "1550101"},
          {"order_avoided", "true"},
          {"dm_img_list", "[]"},
          {"dm_img_str", std::string(kWebGlVersion)},
          {"dm_cover_img_str", std::string(kWebGlRenderer)}};
}

std::string uploader_archives_address(const UploaderQuery& query, int page,
                                      const ServiceHosts& hosts) {
  return service_address(hosts.api_host, "/x/series/recArchivesByKeywords?mid=" + query.mid +
                                             "&keywords=" + wbi_percent_encode(query.keyword) +
                                             "&ps=" + std::to_string(kUploaderPageSize) +
                                             "&pn=" + std::to_string(page));
}

std::string favourites_page_address(std::string_view folder_id, int page,
                                    const ServiceHosts& hosts) {
  return service_address(hosts.api_host,
                         "/x/v3/fav/resource/list?media_id=" + std::string(folder_id) + "&pn=" +
                             std::to_string(page) + "&ps=" + std::to_string(kFavouritesPageSize) +
                             "&keyword=&order=mtime&type=0&tid=0&platform=web");
}

bool archives_list_the_same(const UploaderQuery& query) {
  // The search takes keywords but neither a partition nor an order.
  return query.tid == "0" && query.order == "pubdate";
}

bool is_gone_video_code(std::string_view code) {
  return std::find(kGoneVideoCodes.begin(), kGoneVideoCodes.end(), code) != kGoneVideoCodes.end();
}

std::string list_failure_text(const ServiceResponse& answer) {
  return answer.refused ? failure_text(answer) : "错误代码:" + answer.code;
}

UploaderPage read_uploader_page(std::string_view answer_text, UploaderAnswer kind) {
  JsonDoc doc;
  doc.parse(answer_text);
  return read_uploader_page(doc, kind);
}

UploaderPage read_uploader_page(const JsonDoc& doc, UploaderAnswer kind) {
  const std::string list =
      kind == UploaderAnswer::kSignedList ? "data.list.vlist" : "data.archives";
  const std::string_view total_path =
      kind == UploaderAnswer::kSignedList ? "data.page.count" : "data.page.total";
  UploaderPage page;
  const int listed = doc.count(list);
  page.listed = std::max(listed, 0);
  for (int i = 0; i < listed; ++i) {
    std::string bvid = doc.get_text(list + "[" + std::to_string(i) + "].bvid");
    if (is_plain_video_id(bvid))
      page.bvids.push_back(std::move(bvid));
  }
  page.total = whole_number_or(doc.get_json(total_path), -1);
  return page;
}

FavouritesPage read_favourites_page(std::string_view answer_text) {
  JsonDoc doc;
  doc.parse(answer_text);
  return read_favourites_page(doc);
}

FavouritesPage read_favourites_page(const JsonDoc& doc) {
  FavouritesPage page;
  const int listed = doc.count("data.medias");
  page.listed = std::max(listed, 0);
  for (int j = 0; j < listed; ++j) {
    const std::string item = "data.medias[" + std::to_string(j) + "]";
    const int attr = whole_number_or(doc.get_json(item + ".attr"), 0);
    FavouritesEntry entry;
    entry.gone =
        std::find(kGoneAttributes.begin(), kGoneAttributes.end(), attr) != kGoneAttributes.end();
    entry.bvid = doc.get_text(item + ".bvid");
    if (!is_plain_video_id(entry.bvid))
      entry.bvid.clear();
    if (entry.gone || !entry.bvid.empty())
      page.entries.push_back(std::move(entry));
  }
  page.has_more = doc.get_json("data.has_more") != "false";
  page.total = whole_number_or(doc.get_id_text("data.info.media_count"), -1);
  page.updated = whole_number_or(doc.get_id_text("data.info.mtime"), -1);
  return page;
}

UploaderLister::UploaderLister(ServiceSession& session, ServiceHosts hosts, UploaderQuery query)
    : session_(session),
      hosts_(std::move(hosts)),
      query_(std::move(query)),
      may_use_archives_(archives_list_the_same(query_)) {}

UploaderPage UploaderLister::page(int number) {
  if (!use_archives_) {
    const ServiceResponse answer = service_get_signed_json(
        session_, service_address(hosts_.api_host, "/x/space/wbi/arc/search"),
        uploader_list_params(query_, number), CallKind::kList,
        may_use_archives_ ? OnRefusal::kReturn : OnRefusal::kWaitAndRetry);
    if (!answer.refused || !may_use_archives_) {
      if (!answer.ok())
        return {{}, -1, list_failure_text(answer)};
      return read_uploader_page(answer.text, UploaderAnswer::kSignedList);
    }
    // The signed list is refused for a while: the archive search needs no signature.
    use_archives_ = true;
  }
  const ServiceResponse answer = service_get_json(
      session_, uploader_archives_address(query_, number, hosts_), CallKind::kList);
  if (!answer.ok())
    return {{}, -1, list_failure_text(answer)};
  return read_uploader_page(answer.text, UploaderAnswer::kArchiveSearch);
}

FavouritesPage favourites_page(ServiceSession& session, const ServiceHosts& hosts,
                               std::string_view folder_id, int page) {
  const ServiceResponse answer =
      service_get_json(session, favourites_page_address(folder_id, page, hosts), CallKind::kList);
  if (!answer.ok()) {
    FavouritesPage failed;
    failed.error = list_failure_text(answer);
    return failed;
  }
  return read_favourites_page(answer.text);
}

}  // namespace pelmora
