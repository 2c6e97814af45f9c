// 自动同步: while on, a sync round every interval, on a timer thread of its
// own. Switching it on starts a round at once; a new interval while on
// counts from the change; off starts no further round (one that runs goes
// on). The settings file keeps the switch and the interval
// (选择框_自动同步, 编辑框_同步间隔).
//
// The owner calls apply() and the destructor from one thread (the UI
// thread); the round starter runs on the timer thread and must return at
// once (SyncJob::start does).
#pragma once

#include <functional>
#include <string_view>

#include "download/repeating_timer.h"
#include "ui/settings.h"

namespace pelmora {

inline constexpr int kDefaultSyncIntervalMinutes = 30;
inline constexpr int kMinSyncIntervalMinutes = 1;
inline constexpr int kMaxSyncIntervalMinutes = 1440;

// The interval box's minutes: a number outside 1..1440 is brought into it,
// a box without a number gives the default.
int sync_interval_minutes(std::string_view box_text);

struct AutoSyncSetting {
  bool on = false;
  int minutes = kDefaultSyncIntervalMinutes;
};

AutoSyncSetting auto_sync_setting(const SyncSettings& sync);

struct AutoSyncOptions {
  int minute_ms = 60 * 1000;  // tests make minutes short
};

class AutoSync {
 public:
  explicit AutoSync(std::function<void()> start_round, AutoSyncOptions options = {});
  ~AutoSync();
  AutoSync(const AutoSync&) = delete;
  AutoSync& operator=(const AutoSync&) = delete;

  void apply(const AutoSyncSetting& setting);
  bool on() const { return timer_.running(); }
  int minutes() const { return minutes_; }

 private:
  std::function<void()> start_round_;
  AutoSyncOptions options_;
  int minutes_ = 0;  // of the running timer
  RepeatingTimer timer_;
};

}  // namespace pelmora
