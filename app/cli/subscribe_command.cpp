// pelmora-cli subscribe, unsubscribe and subscriptions: the list the sync
// rounds keep in the library.
#include <cstdio>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "app/subscriptions.h"
#include "app/sync_index.h"
#include "web/date_time_format.h"
#include "web/display_width.h"

namespace pelmora {

namespace {

// The subscriptions file lives in the config directory under kSubscriptionsFileName.
std::string subscriptions_path(const AppContext& ctx) {
  return config_dir(ctx) + "/" + std::string(kSubscriptionsFileName);
}

// Flushes after each line, so lines on out and err appear in the order they were written.
void print_line(std::FILE* to, const std::string& text) {
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
}

// The list, or nullopt (said on err) when the file cannot be read: then
// nothing may be saved over it.
std::optional<std::vector<Subscription>> load_or_say(CliRun& run) {
  // A load error is printed and turned into nullopt, and each caller then returns failure before
  // any save call.
  SubscriptionsLoad load = load_subscriptions(subscriptions_path(run.ctx));
  if (!load.error.empty()) {
    print_line(run.err, load.error);
    return std::nullopt;
  }
  return std::move(load.subscriptions);
}

// Load, add, save in that order. Each add_subscription outcome other than kAdded maps to its own
// message and exit code, and the file is written only after kAdded.
int run_subscribe(CliRun& run) {
  std::optional<std::vector<Subscription>> list = load_or_say(run);
  if (!list)
    return kExitFailure;
  const std::string& link = run.invocation.arguments.front();
  switch (add_subscription(*list, link, run.invocation.value("--name"), run.ctx.hosts)) {
    case SubscribeOutcome::kNotAListing:
      print_line(run.err, "不是可订阅的链接（收藏夹、UP主、合集、列表或稍后再看）: " + link);
      // A link of the wrong kind is a usage error; a duplicate listing or name is a plain failure.
      return kExitUsage;
    case SubscribeOutcome::kSameListing:
      print_line(run.err, "已订阅: " + link);
      return kExitFailure;
    case SubscribeOutcome::kSameName:
      print_line(run.err, "已有同名订阅，请用 --name 另起一个名字");
      return kExitFailure;
    case SubscribeOutcome::kAdded:
      break;
  }
  if (!save_subscriptions(subscriptions_path(run.ctx), *list)) {
    print_line(run.err, "无法保存订阅: " + subscriptions_path(run.ctx));
    return kExitFailure;
  }
  // Prints the name of the list's last entry once kAdded has been returned.
  print_line(run.out, "已订阅: " + list->back().name);
  return kExitOk;
}

int run_unsubscribe(CliRun& run) {
  std::optional<std::vector<Subscription>> list = load_or_say(run);
  if (!list)
    return kExitFailure;
  const std::string& what = run.invocation.arguments.front();
  // what may be a name or a link, as the command's arguments text shows; remove_subscription
  // decides the match.
  if (!remove_subscription(*list, what, run.ctx.hosts)) {
    print_line(run.err, "没有这个订阅: " + what);
    return kExitFailure;
  }
  if (!save_subscriptions(subscriptions_path(run.ctx), *list)) {
    print_line(run.err, "无法保存订阅: " + subscriptions_path(run.ctx));
    return kExitFailure;
  }
  // Echoes the text as typed, not the stored name.
  print_line(run.out, "已取消订阅: " + what);
  return kExitOk;
}

// Pads by display width rather than bytes, so names with wide characters line up; text already
// wider than width is left as is.
std::string padded(const std::string& text, int width) {
  const int used = display_width(text);
  return text + std::string(static_cast<std::size_t>(std::max(width - used, 0)), ' ');
}

int run_subscriptions(CliRun& run) {
  std::optional<std::vector<Subscription>> list = load_or_say(run);
  if (!list)
    return kExitFailure;
  if (list->empty()) {
    print_line(run.out, "没有订阅。用 pelmora-cli subscribe LINK 添加。");
    return kExitOk;
  }
  // The index is only read; without one no round has run yet.
  std::string error;
  std::unique_ptr<SyncIndex> index;
  const std::string index_path = config_dir(run.ctx) + "/" + std::string(kSyncIndexFileName);
  // The fopen probe means SyncIndex::open is called only for an existing file. If no index is
  // opened, index stays null and every row shows 从未同步.
  if (std::FILE* existing = std::fopen(index_path.c_str(), "rb")) {
    std::fclose(existing);
    index = SyncIndex::open(index_path, &error);
  }
  // The column is at least 4 wide, the width given to the 名称 header, and grows to the widest name.
  int name_width = 4;
  for (const Subscription& s : *list) name_width = std::max(name_width, display_width(s.name));
  print_line(run.out,
             padded("名称", name_width) + "  上次同步             列出  新增  添加  失败  链接");
  for (const Subscription& s : *list) {
    const LinkClassification link = classify_link(s.link, run.ctx.hosts);
    std::optional<RoundRecord> last;
    if (index)
      last = index->last_round(subscription_key(link, run.ctx.hosts));
    std::string line = padded(s.name, name_width) + "  ";
    if (last) {
      char counts[64];
      std::snprintf(counts, sizeof counts, "%5d %5d %5d %5d", last->listed, last->fresh,
                    last->added, last->failed);
      line += format_date_time(local_date_time(last->finished), "-", ":", 3) + "  " + counts;
    } else {
      // The dash string is 25 characters, the same as "  " plus the 23 characters "%5d %5d %5d
      // %5d" produces, so the link column stays aligned.
      line += padded("从未同步", 19) + "      -     -     -     -";
    }
    line += "  " + s.link;
    // A round's error text follows the link in parentheses.
    if (last && !last->error.empty())
      line += "  (" + last->error + ")";
    print_line(run.out, line);
  }
  return kExitOk;
}

}  // namespace

// All three list commands set refreshes_login false; their run functions only read and write local
// files.
CliCommand subscribe_command() {
  return {.name = "subscribe",
          .arguments = "LINK",
          .summary =
              "keep a favourites folder, uploader, collection, series or watch later "
              "in sync (see sync)",
          .options = {{"--name", "NAME", "the subscription's name (default: from the link)"}},
          .min_arguments = 1,
          .max_arguments = 1,
          .run = run_subscribe,
          .refreshes_login = false};
}

CliCommand unsubscribe_command() {
  return {.name = "unsubscribe",
          .arguments = "NAME|LINK",
          .summary = "remove a subscription; what it added stays in the library",
          .options = {},
          .min_arguments = 1,
          .max_arguments = 1,
          .run = run_unsubscribe,
          .refreshes_login = false};
}

CliCommand subscriptions_command() {
  return {.name = "subscriptions",
          .arguments = "",
          .summary = "list the subscriptions with their last round",
          .options = {},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_subscriptions,
          .refreshes_login = false};
}

}  // namespace pelmora
