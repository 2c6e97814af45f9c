// The subscriptions: listing links (favourites folders, uploader pages and
// spaces, collections, series, watch later) with a name each, that the sync
// rounds keep in the library. They are kept in 配置/订阅.json, written whole
// through a temporary file and a rename, so a reader never sees half a list.
//
// A subscription is the same as another when its link names the same
// listing (subscription_key), whatever the link's spelling. Pure functions
// and file reads and writes on the calling thread; never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/link_classifier.h"
#include "service/service_hosts.h"

namespace pelmora {

inline constexpr std::string_view kSubscriptionsFileName = "订阅.json";

struct Subscription {
  std::string name;
  std::string link;
};

struct SubscriptionsLoad {
  std::vector<Subscription> subscriptions;
  // The file is there but cannot be read as a list: it is left as it is and
  // nothing may be saved over it. Empty when the file loaded or is missing.
  std::string error;
};

SubscriptionsLoad load_subscriptions(const std::string& path);
// Creates the folder when missing. False when the file could not be written.
bool save_subscriptions(const std::string& path, const std::vector<Subscription>& subscriptions);

// What identifies the listing a link names ("favourites:123", "uploader:MID",
// "collection:MID:SID", ...); empty for a link that names no listing. An
// uploader page and the uploader's whole space are different listings.
std::string subscription_key(const LinkClassification& link, const ServiceHosts& hosts);
// A name for a subscription that was given none, e.g. "收藏夹 123".
std::string default_subscription_name(const LinkClassification& link, const ServiceHosts& hosts);

enum class SubscribeOutcome { kAdded, kNotAListing, kSameListing, kSameName };

// Appends {name or the default name, link} unless the link names no listing
// or the list already has its listing or the name.
SubscribeOutcome add_subscription(std::vector<Subscription>& subscriptions, std::string_view link,
                                  std::string_view name, const ServiceHosts& hosts);
// Removes the subscription with that name, or else the one whose link names
// the same listing as `name_or_link`; false when there is none.
bool remove_subscription(std::vector<Subscription>& subscriptions, std::string_view name_or_link,
                         const ServiceHosts& hosts);

}  // namespace pelmora
