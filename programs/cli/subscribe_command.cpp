// pelmora-cli subscribe, unsubscribe and subscriptions: the list the sync
// rounds keep in the library.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/subscription_edits.h"
#include "programs/cli/commands.h"
#include "web/date_time_format.h"
#include "web/display_width.h"

namespace pelmora {

namespace {

// Flushes each line so that out and err stay in the order they were written.
void print_line(std::FILE* to, const std::string& text) {
  std::fprintf(to, "%s\n", text.c_str());
  std::fflush(to);
}

int run_subscribe(CliRun& run) {
  SubscriptionEdit edit =
      subscribe(run.ctx, run.invocation.arguments.front(), run.invocation.value("--name"));
  // A changed subscription prints its message to out and exits 0.
  if (edit.changed) {
    print_line(run.out, edit.message);
    return kExitOk;
  }
  // The window has no --name box to point to; the command line has.
  if (edit.outcome == SubscribeOutcome::kSameName)
    edit.message = "已有同名订阅，请用 --name 另起一个名字";
  print_line(run.err, edit.message);
  // A link that is not a listing is a usage error (exit 2). Every other unchanged outcome,
  // kSameName included, exits 1.
  return edit.outcome == SubscribeOutcome::kNotAListing ? kExitUsage : kExitFailure;
}

int run_unsubscribe(CliRun& run) {
  const SubscriptionEdit edit = unsubscribe(run.ctx, run.invocation.arguments.front());
  // The message goes to out when the list changed and to err when it did not, with exit 0 or 1 to
  // match.
  print_line(edit.changed ? run.out : run.err, edit.message);
  return edit.changed ? kExitOk : kExitFailure;
}

// Pads by display width instead of bytes, so names with wide characters still line up. With a
// width of 10 and a text of width 6, four spaces are added. A text wider than the width gets no
// padding, because of the max with 0.
std::string padded(const std::string& text, int width) {
  const int used = display_width(text);
  return text + std::string(static_cast<std::size_t>(std::max(width - used, 0)), ' ');
}

int run_subscriptions(CliRun& run) {
  const SubscriptionLines list = read_subscription_lines(run.ctx);
  if (!list.error.empty()) {
    print_line(run.err, list.error);
    return kExitFailure;
  }
  if (list.lines.empty()) {
    print_line(run.out, "没有订阅。用 pelmora-cli subscribe LINK 添加。");
    return kExitOk;
  }
  // The name column is at least 4 wide and grows to fit the widest name, so every row and the
  // header share one width.
  int name_width = 4;
  for (const SubscriptionLine& entry : list.lines)
    name_width = std::max(name_width, display_width(entry.subscription.name));
  print_line(run.out,
             padded("名称", name_width) + "  上次同步             列出  新增  添加  失败  链接");
  for (const SubscriptionLine& entry : list.lines) {
    const std::optional<RoundRecord>& last = entry.last;
    std::string line = padded(entry.subscription.name, name_width) + "  ";
    if (last) {
      // Four %5d fields and three spaces need at most 47 characters even for the widest ints, so
      // 64 bytes are enough. Each field is at least 5 wide, which keeps the counts under their
      // headings.
      char counts[64];
      std::snprintf(counts, sizeof counts, "%5d %5d %5d %5d", last->listed, last->fresh,
                    last->added, last->failed);
      // The last round's finish time is shown in local time, followed by its counts.
      line += format_date_time(local_date_time(last->finished), "-", ":", 3) + "  " + counts;
    } else {
      // "从未同步" is padded to 19 columns so that it fills the date's place, and dashes stand in for
      // the four counts.
      line += padded("从未同步", 19) + "      -     -     -     -";
    }
    line += "  " + entry.subscription.link;
    // The last round's error, if any, comes after the link in parentheses.
    if (last && !last->error.empty())
      line += "  (" + last->error + ")";
    print_line(run.out, line);
  }
  return kExitOk;
}

}  // namespace

// Like unsubscribe and subscriptions, subscribe sets refreshes_login to false.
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
