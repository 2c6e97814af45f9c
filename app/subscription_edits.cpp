/*
 * Edits the subscriptions file in the configuration folder: each edit loads the whole list,
 * changes it in memory and saves it whole, and a load error ends the edit before anything changes.
 * read_subscription_lines only reads, adding each subscription's last round from the sync index
 * when an index file already exists.
 */
#include "app/subscription_edits.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "service/link_classifier.h"

namespace pelmora {

std::string subscriptions_path(const AppContext& ctx) {
  return config_dir(ctx) + "/" + std::string(kSubscriptionsFileName);
}

std::string sync_index_path(const AppContext& ctx) {
  return config_dir(ctx) + "/" + std::string(kSyncIndexFileName);
}

namespace {

// A failed save reports kNotSavedText followed by the file's path instead of the `done` message.
SubscriptionEdit saved(AppContext& ctx, const std::vector<Subscription>& list, std::string done) {
  if (!save_subscriptions(subscriptions_path(ctx), list))
    return {false, std::string(kNotSavedText) + subscriptions_path(ctx)};
  return {true, std::move(done)};
}

}  // namespace

SubscriptionEdit subscribe(AppContext& ctx, std::string_view link, std::string_view name) {
  SubscriptionsLoad load = load_subscriptions(subscriptions_path(ctx));
  if (!load.error.empty())
    return {false, load.error};
  // Only kAdded reaches the save; each other outcome returns its message with nothing written.
  const SubscribeOutcome outcome = add_subscription(load.subscriptions, link, name, ctx.hosts);
  switch (outcome) {
    case SubscribeOutcome::kNotAListing:
      return {false, std::string(kNotAListingText) + std::string(link), outcome};
    case SubscribeOutcome::kSameListing:
      return {false, std::string(kAlreadySubscribedText) + std::string(link), outcome};
    case SubscribeOutcome::kSameName:
      return {false, std::string(kSameNameText), outcome};
    case SubscribeOutcome::kAdded:
      break;
  }
  SubscriptionEdit edit =
      saved(ctx, load.subscriptions, std::string(kSubscribedText) + load.subscriptions.back().name);
  edit.outcome = outcome;
  return edit;
}

SubscriptionEdit unsubscribe(AppContext& ctx, std::string_view name_or_link) {
  SubscriptionsLoad load = load_subscriptions(subscriptions_path(ctx));
  if (!load.error.empty())
    return {false, load.error};
  if (!remove_subscription(load.subscriptions, name_or_link, ctx.hosts))
    return {false, std::string(kNoSuchSubscriptionText) + std::string(name_or_link)};
  return saved(ctx, load.subscriptions, std::string(kUnsubscribedText) + std::string(name_or_link));
}

SubscriptionLines read_subscription_lines(AppContext& ctx) {
  SubscriptionLines result;
  SubscriptionsLoad load = load_subscriptions(subscriptions_path(ctx));
  if (!load.error.empty()) {
    result.error = std::move(load.error);
    return result;
  }
  // Only read: without an index no round has run yet, and none is made here.
  std::unique_ptr<SyncIndex> index;
  const std::string index_path = sync_index_path(ctx);
  std::error_code error;
  if (std::filesystem::exists(index_path, error)) {
    std::string open_error;
    // An index that fails to open is passed over: the lines are still listed, with no last round.
    index = SyncIndex::open(index_path, &open_error);
  }
  for (Subscription& subscription : load.subscriptions) {
    // The subscription is moved into the line, so the lines below read it through
    // line.subscription.
    SubscriptionLine line{std::move(subscription), std::nullopt};
    if (index) {
      const LinkClassification link = classify_link(line.subscription.link, ctx.hosts);
      // The round is looked up by the key derived from the classified link, not by the
      // subscription's name.
      line.last = index->last_round(subscription_key(link, ctx.hosts));
    }
    result.lines.push_back(std::move(line));
  }
  return result;
}

}  // namespace pelmora
