/*
 * Reads and writes the subscription list as a JSON document whose "subscriptions" array holds name
 * and link objects, and decides when two links name the same listing. load_subscriptions treats a
 * missing file as an empty list, but reports an unreadable, oversized or malformed file through
 * its error so that callers do not save over it. save_subscriptions rebuilds the whole document
 * and hands it to write_file_atomically. subscription_key turns a classified link into a canonical
 * string, and add_subscription and remove_subscription compare these keys rather than link text,
 * so two spellings of one listing count as one.
 */
#include "app/subscriptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "service/video_listing.h"
#include "web/file_write.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

// A subscriptions file is a few kilobytes; anything far larger is not ours.
constexpr std::uintmax_t kFileByteLimit = 16 << 20;
// JsonDoc::type_of of an array.
constexpr int kJsonArrayType = 5;

// Splits a "first:second" payload at its first colon: list_id true gives the part after it, false
// the part before. Without a colon the whole payload is the list id and the other part is empty.
// Example: "12:34" gives "34" or "12"; "34" gives "34" or "".
std::string collection_part(std::string_view payload, bool list_id) {
  const std::size_t colon = payload.find(':');
  if (colon == std::string_view::npos)
    return std::string(list_id ? payload : std::string_view());
  return std::string(list_id ? payload.substr(colon + 1) : payload.substr(0, colon));
}

}  // namespace

SubscriptionsLoad load_subscriptions(const std::string& path) {
  SubscriptionsLoad load;
  std::error_code error;
  // exists() with an error_code returns false when the check itself fails. Either way the result
  // is an empty list with no error, so the first subscribe creates the file.
  if (!std::filesystem::exists(path, error))
    return load;
  // A file_size failure sets `error`, which is tested below together with the size cap and the
  // stream, so all three reasons give the same "cannot read" message.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || size > kFileByteLimit || !in) {
    load.error = "无法读取订阅文件: " + path;
    return load;
  }
  // The size cap checked above bounds how much is read here.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  JsonDoc doc;
  // A document that parses but has no "subscriptions" array is reported as damaged rather than
  // read as empty, which keeps a later save from writing over it.
  if (!doc.parse(text) || doc.type_of("subscriptions") != kJsonArrayType) {
    load.error = "订阅文件已损坏，未作改动: " + path;
    return load;
  }
  const int count = doc.count("subscriptions");
  for (int i = 0; i < count; ++i) {
    const std::string item = "subscriptions[" + std::to_string(i) + "]";
    // A missing name reads as empty text. Entries without a link are dropped, so the next save
    // leaves them out of the file.
    Subscription subscription{doc.get_text(item + ".name"), doc.get_text(item + ".link")};
    if (!subscription.link.empty())
      load.subscriptions.push_back(std::move(subscription));
  }
  return load;
}

bool save_subscriptions(const std::string& path, const std::vector<Subscription>& subscriptions) {
  JsonDoc doc;
  // Starting from an empty array means an empty vector still writes the key, so the file loads
  // back as an empty list rather than as damaged.
  doc.set_json("subscriptions", "[]");
  for (const Subscription& subscription : subscriptions) {
    JsonDoc item;
    item.set_text("name", subscription.name);
    item.set_text("link", subscription.link);
    doc.append("subscriptions", item.to_text(), true);
  }
  std::error_code error;
  // The directory error is ignored: if the folder cannot be made, the write below fails and its
  // false is the result.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  return write_file_atomically(path, doc.to_text() + "\n");
}

// Gives an empty key for single videos, unrecognised links, and uploader links that uploader_query
// cannot read; callers take an empty key as "names no listing". The uploader-page key joins mid,
// tid, page, order and keyword, so two pages differing in any one of them are different listings.
std::string subscription_key(const LinkClassification& link, const ServiceHosts& hosts) {
  switch (link.kind) {
    case LinkKind::Favourites:
      return "favourites:" + link.payload;
    case LinkKind::UploaderSpace:
    case LinkKind::UploaderPage: {
      const std::optional<UploaderQuery> query = uploader_query(link.payload, hosts);
      if (!query)
        return {};
      if (link.kind == LinkKind::UploaderSpace)
        return "uploader:" + query->mid;
      return "uploader-page:" + query->mid + ":" + query->tid + ":" + std::to_string(query->page) +
             ":" + query->order + ":" + query->keyword;
    }
    case LinkKind::Collection:
      return "collection:" + link.payload;
    case LinkKind::Series:
      return "series:" + link.payload;
    case LinkKind::WatchLater:
      return "watch-later";
    case LinkKind::SingleVideo:
    case LinkKind::Unrecognised:
      break;
  }
  return {};
}

// Collections and series are named by the part of the payload after its colon. An uploader link
// whose query cannot be read still gets "UP主 " with no id after it.
std::string default_subscription_name(const LinkClassification& link, const ServiceHosts& hosts) {
  switch (link.kind) {
    case LinkKind::Favourites:
      return "收藏夹 " + link.payload;
    case LinkKind::UploaderSpace:
    case LinkKind::UploaderPage: {
      const std::optional<UploaderQuery> query = uploader_query(link.payload, hosts);
      return "UP主 " + (query ? query->mid : std::string());
    }
    case LinkKind::Collection:
      return "合集 " + collection_part(link.payload, true);
    case LinkKind::Series:
      return "列表 " + collection_part(link.payload, true);
    case LinkKind::WatchLater:
      return "稍后再看";
    case LinkKind::SingleVideo:
    case LinkKind::Unrecognised:
      break;
  }
  return {};
}

// The new link is classified once, but every stored link is classified again on each call.
SubscribeOutcome add_subscription(std::vector<Subscription>& subscriptions, std::string_view link,
                                  std::string_view name, const ServiceHosts& hosts) {
  const LinkClassification found = classify_link(link, hosts);
  const std::string key = subscription_key(found, hosts);
  if (key.empty())
    return SubscribeOutcome::kNotAListing;
  // A given name is used as it is; only an empty one takes the default, which also takes part in
  // the name check below.
  std::string chosen = name.empty() ? default_subscription_name(found, hosts) : std::string(name);
  // Each entry is tested for the same listing before the same name, and the first entry that
  // matches either decides the outcome. Example: if entry 1 has the wanted name and entry 3 has
  // the same listing, the result is kSameName.
  for (const Subscription& subscription : subscriptions) {
    if (subscription_key(classify_link(subscription.link, hosts), hosts) == key)
      return SubscribeOutcome::kSameListing;
    if (subscription.name == chosen)
      return SubscribeOutcome::kSameName;
  }
  // The link is stored as the caller spelled it, not as its key.
  subscriptions.push_back({std::move(chosen), std::string(link)});
  return SubscribeOutcome::kAdded;
}

bool remove_subscription(std::vector<Subscription>& subscriptions, std::string_view name_or_link,
                         const ServiceHosts& hosts) {
  // An exact name match is tried first. Only when no name matches is the argument classified as a
  // link, so a name that happens to equal another entry's link wins.
  auto found = std::find_if(subscriptions.begin(), subscriptions.end(),
                            [&](const Subscription& s) { return s.name == name_or_link; });
  if (found == subscriptions.end()) {
    const std::string key = subscription_key(classify_link(name_or_link, hosts), hosts);
    if (key.empty())
      return false;
    found = std::find_if(subscriptions.begin(), subscriptions.end(), [&](const Subscription& s) {
      return subscription_key(classify_link(s.link, hosts), hosts) == key;
    });
  }
  // Only the first match is erased.
  if (found == subscriptions.end())
    return false;
  subscriptions.erase(found);
  return true;
}

}  // namespace pelmora
