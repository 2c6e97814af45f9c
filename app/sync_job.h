// The desktop program's sync rounds: one round at a time as a job of the
// context's runner, adding only (the window's dispatcher downloads the rows
// a round adds, as it does for every other add). Rounds write no log; the
// status line says that a round runs and how it ended.
//
// The videos earlier rounds left waiting are added again by the first round
// of the process only: later their rows are still in the list. A round that
// did nothing (the lock or the files could not be had) does not count as
// that first round.
//
// start() may be called from any thread (the window's button, the 自动同步
// timer). The end observer runs on the round's thread; it must post to the
// UI thread itself. A SyncJob may go while its round still runs: the round
// keeps what it needs, and the context's runner joins it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/sync_round.h"

namespace pelmora {

inline constexpr std::string_view kSyncJobKey = "sync-round";
inline constexpr std::string_view kSyncRunningText = "正在同步订阅...";
inline constexpr std::string_view kSyncDoneText = "同步完成：新增 %d 个视频";
inline constexpr std::string_view kSyncDoneWithFailuresText = "同步完成：新增 %d 个视频，%d 项失败";
inline constexpr std::string_view kSyncFailedText = "同步失败：";
inline constexpr std::string_view kSyncStoppedText = "同步已停止，下一轮继续";

// The status line's text for a round's end: the videos the subscriptions
// added, and the listings and lookups that failed; kSyncBusyText when
// another round held the run folder.
std::string sync_end_text(const SyncRoundResult& result);

class SyncJob {
 public:
  using EndObserver = std::function<void(const SyncRoundResult&)>;

  explicit SyncJob(AppContext& ctx);

  // Runs after every round this object started, on the round's thread.
  // Set it before the first start.
  void set_end_observer(EndObserver observer);

  // Starts a round. While one runs (started here or by another SyncJob of
  // the same context) nothing starts and the status line says
  // kSyncBusyText. True when a round started.
  bool start();
  // The same, without a word when a round runs (the 自动同步 timer's turn).
  bool start_unless_running();
  bool running() const;

 private:
  struct Shared;

  AppContext& ctx_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pelmora
