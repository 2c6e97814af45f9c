/*
 * Turns the interval box's text and the saved sync settings into an AutoSyncSetting, and
 * AutoSync::apply maps that setting onto one repeating timer whose ticks call the round starter.
 * Whether the timer is running is the on state. minutes_ records the interval the timer was
 * started with, so apply can skip a restart when nothing has changed.
 */
#include "app/auto_sync.h"

#include <algorithm>
#include <utility>

namespace pelmora {

// Skips spaces and tabs, then reads an optional '-' and a run of digits; anything after the digits
// is ignored, so "15 min" gives 15.
int sync_interval_minutes(std::string_view box_text) {
  std::size_t at = box_text.find_first_not_of(" \t");
  if (at == std::string_view::npos)
    return kDefaultSyncIntervalMinutes;
  const bool negative = box_text[at] == '-';
  if (negative)
    ++at;
  long long value = 0;
  const std::size_t digits_from = at;
  for (; at < box_text.size() && box_text[at] >= '0' && box_text[at] <= '9'; ++at)
    value = std::min<long long>(value * 10 + (box_text[at] - '0'), kMaxSyncIntervalMinutes + 1);
  if (at == digits_from)
    return kDefaultSyncIntervalMinutes;
  // Any negative number, even "-0", yields the minimum of 1.
  if (negative)
    return kMinSyncIntervalMinutes;
  return static_cast<int>(
      std::clamp<long long>(value, kMinSyncIntervalMinutes, kMaxSyncIntervalMinutes));
}

AutoSyncSetting auto_sync_setting(const SyncSettings& sync) {
  // The clamp also covers a settings file holding e.g. 0 or 5000.
  return {sync.auto_sync,
          std::clamp(sync.interval_minutes, kMinSyncIntervalMinutes, kMaxSyncIntervalMinutes)};
}

AutoSync::AutoSync(std::function<void()> start_round, AutoSyncOptions options)
    : start_round_(std::move(start_round)), options_(options) {}

AutoSync::~AutoSync() {
  timer_.stop_timer();
}

void AutoSync::apply(const AutoSyncSetting& setting) {
  const bool was_on = timer_.running();
  if (!setting.on) {
    timer_.stop_timer();
    return;
  }
  // The same interval while running leaves the timer alone, so the next round keeps its schedule.
  if (was_on && setting.minutes == minutes_)
    return;
  timer_.stop_timer();
  minutes_ = setting.minutes;
  const int period = minutes_ * options_.minute_ms;
  // Switching on fires at once (delay 0), while a changed interval waits a full new period; e.g. 5
  // minutes with minute_ms 60000 waits 300000 ms.
  timer_.start_timer([this] { start_round_(); },
                     {.period_ms = period, .initial_delay_ms = was_on ? period : 0});
}

}  // namespace pelmora
