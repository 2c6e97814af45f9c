/*
 * Lists a media server's persons page by page and uploads primary images, building each request
 * from a MediaServer's address, key and timeout. fetch_page sends one persons call with
 * basic_request and turns transport failures, non-2xx statuses and answers that are no list into
 * user texts. list_persons calls it with growing StartIndex values until a short page, and falls
 * back to one unpaged call when a page shows the index was ignored. upload_primary_image goes
 * through direct_request instead, with the id escaped by path_segment.
 */
#include "emby/media_server.h"

#include <algorithm>
#include <limits>
#include <set>

#include "emby/basic_request.h"
#include "emby/direct_request.h"
#include "web/base64.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// Far more persons than a home library holds; ends a server that pages forever.
constexpr int kMaxPages = 10000;

bool is_success(int status) {
  return status >= 200 && status < 300;
}

// One page call: ok only for a 2xx answer that parsed as a persons list; otherwise error holds the
// user text.
struct PageFetch {
  bool ok = false;
  PersonsPage page;
  int status = 0;
  std::string error;
};

PageFetch fetch_page(const MediaServer& server, const std::string& url) {
  PageFetch fetch;
  BasicRequestOptions options;
  options.url = url;
  options.headers = media_server_auth_headers(server.api_key);
  options.timeout_seconds = server.timeout_seconds;
  const BasicResponse response = basic_request(options);
  fetch.status = response.status;
  if (response.failure != ExchangeFailure::kNone) {
    fetch.error = "无法连接媒体服务器";
  } else if (!is_success(response.status)) {
    fetch.error = response.status == 401 ? "API密钥被拒绝（HTTP 401）"
                                         : "媒体服务器返回HTTP " + std::to_string(response.status);
  } else {
    fetch.page = parse_persons_page(response.body);
    if (fetch.page.ok)
      fetch.ok = true;
    else
      fetch.error = "媒体服务器的回答不是人员列表";
  }
  return fetch;
}

// The first page can never show ignored paging. A later one does when its own StartIndex differs
// from the one asked for, or when its first person's id was already seen, e.g. asking from 200 and
// getting the first page's first person again.
bool ignores_paging(const PersonsPage& page, int start, const std::set<std::string>& seen_ids) {
  if (start == 0 || page.persons.empty())
    return false;
  if (page.start_index >= 0 && page.start_index != start)
    return true;
  return seen_ids.count(page.persons.front().id) > 0;
}

}  // namespace

std::string media_server_address(std::string_view typed) {
  std::string address(typed);
  if (!address.ends_with("/"))
    address += "/";
  return address;
}

bool usable_api_key(std::string_view api_key) {
  return std::none_of(api_key.begin(), api_key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '"' || c == '\\';
  });
}

std::string media_server_auth_headers(std::string_view api_key) {
  if (api_key.empty() || !usable_api_key(api_key))
    return {};
  const std::string key(api_key);
  return "Authorization: MediaBrowser Token=\"" + key + "\"\r\nX-Emby-Token: " + key;
}

std::string path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Unreserved bytes stay; any other byte becomes %XX in upper-case hex, so a space gives %20
    // and byte 0xE4 gives %E4.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  // "." and ".." would name another path.
  if (out == "." || out == "..")
    return out == "." ? "%2E" : "%2E%2E";
  return out;
}

PersonsPage parse_persons_page(std::string_view json) {
  PersonsPage page;
  JsonDoc doc;
  // A parse failure, or a root or Items of another type, leaves ok false and the page empty.
  if (!doc.parse(json) || doc.type_of("") != 4 || doc.type_of("Items") != 5)
    return page;
  page.ok = true;
  const int count = doc.count("Items");
  // item_count counts every item, also those dropped below, so paging advances by what the server
  // sent.
  page.item_count = count;
  for (int i = 0; i < count; ++i) {
    const std::string item = "Items[" + std::to_string(i) + "]";
    MediaPerson person{doc.get_text(item + ".Name"), doc.get_text(item + ".Id")};
    if (!person.name.empty() && !person.id.empty())
      page.persons.push_back(std::move(person));
  }
  // Only a value an int holds: converting a larger double is undefined.
  if (doc.type_of("StartIndex") == 2) {
    const double start = doc.get_number("StartIndex");
    if (start >= 0 && start <= std::numeric_limits<int>::max())
      page.start_index = static_cast<int>(start);
  }
  return page;
}

PersonsListing list_persons(const MediaServer& server, int page_size) {
  PersonsListing listing;
  if (server.api_key.empty() || !usable_api_key(server.api_key)) {
    listing.error = "API密钥为空或含有无法发送的字符";
    return listing;
  }
  // A page size of 0 or less becomes 1.
  page_size = std::max(1, page_size);
  const std::string base = server.address + "Persons";
  std::set<std::string> seen_ids;
  int start = 0;
  // At most kMaxPages calls; with page size 200 and 450 persons, pages start at 0, 200 and 400,
  // and the third page's 50 items end the loop.
  for (int pages = 0; pages < kMaxPages; ++pages) {
    PageFetch fetch = fetch_page(server, base + "?StartIndex=" + std::to_string(start) +
                                             "&Limit=" + std::to_string(page_size));
    listing.status = fetch.status;
    if (!fetch.ok) {
      listing.error = std::move(fetch.error);
      return listing;
    }
    if (ignores_paging(fetch.page, start, seen_ids)) {
      // The whole list replaces what earlier pages gave; this call carries neither StartIndex nor
      // Limit.
      PageFetch whole = fetch_page(server, base);
      listing.status = whole.status;
      if (!whole.ok) {
        listing.error = std::move(whole.error);
        return listing;
      }
      listing.persons = std::move(whole.page.persons);
      listing.ok = true;
      return listing;
    }
    const int received = fetch.page.item_count;
    // A server that sends more than it was asked for must not overflow the index.
    if (received > std::numeric_limits<int>::max() - start) {
      listing.error = "人员列表没有尽头";
      return listing;
    }
    for (MediaPerson& person : fetch.page.persons) {
      seen_ids.insert(person.id);
      listing.persons.push_back(std::move(person));
    }
    start += received;
    // A short page ends the list; a list that is an exact multiple of the page size needs one more
    // call returning zero items.
    if (received < page_size) {
      listing.ok = true;
      return listing;
    }
  }
  listing.error = "人员列表没有尽头";
  return listing;
}

ImageUpload upload_primary_image(const MediaServer& server, std::string_view person_id,
                                 std::string_view jpeg_bytes) {
  ImageUpload upload;
  DirectRequestOptions options;
  options.url = server.address + "Items/" + path_segment(person_id) + "/Images/Primary";
  // Method 1 is POST in the options' numbering.
  options.method = 1;
  options.post_text = base64_encode(jpeg_bytes);
  // image/jpeg: Jellyfin refuses the older "image/jpg".
  options.headers = "Content-Type: image/jpeg\r\n" + media_server_auth_headers(server.api_key);
  options.timeout_seconds = server.timeout_seconds;
  const DirectResponse response = direct_request(options);
  upload.status = response.status;
  upload.status_text = response.status_text;
  // Success needs both no numbered error and a 2xx status; a 401 arrives with error number 0 and
  // still fails.
  upload.ok = response.error_number == 0 && is_success(response.status);
  return upload;
}

}  // namespace pelmora
