// What the 订阅 page does to the list in 配置/订阅.json, and what it shows
// of it, with the words of pelmora-cli subscribe/unsubscribe/subscriptions.
// A list that cannot be read is never written over. Blocking file and
// SQLite reads and writes on the calling thread (the UI thread: the files
// are small); never throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/subscriptions.h"
#include "app/sync_index.h"

namespace pelmora {

inline constexpr std::string_view kNotAListingText =
    "不是可订阅的链接（收藏夹、UP主、合集、列表或稍后再看）: ";
inline constexpr std::string_view kAlreadySubscribedText = "已经订阅过: ";
inline constexpr std::string_view kSameNameText = "已有同名订阅，请另起一个名字";
inline constexpr std::string_view kNotSavedText = "无法保存订阅: ";
inline constexpr std::string_view kSubscribedText = "已订阅: ";
inline constexpr std::string_view kNoSuchSubscriptionText = "没有这个订阅: ";
inline constexpr std::string_view kUnsubscribedText = "已取消订阅: ";

// 配置/订阅.json of the run folder.
std::string subscriptions_path(const AppContext& ctx);
// 配置/同步索引.sqlite3 of the run folder.
std::string sync_index_path(const AppContext& ctx);

struct SubscriptionEdit {
  bool changed = false;  // the list was saved with the change
  std::string message;   // what to show, either way
  // subscribe(): what the list said to the link (kAdded also when the save
  // failed: then `changed` is false); unset when the list could not be read.
  std::optional<SubscribeOutcome> outcome;
};

// Adds `link` under `name` (the default name when empty).
SubscriptionEdit subscribe(AppContext& ctx, std::string_view link, std::string_view name);
// Removes the subscription of that name (or of a link naming the same listing).
SubscriptionEdit unsubscribe(AppContext& ctx, std::string_view name_or_link);

struct SubscriptionLine {
  Subscription subscription;
  std::optional<RoundRecord> last;  // none before its first round
};

struct SubscriptionLines {
  std::vector<SubscriptionLine> lines;
  std::string error;  // the list could not be read
};

// The list with each subscription's last round, as far as the index has one.
SubscriptionLines read_subscription_lines(AppContext& ctx);

}  // namespace pelmora
