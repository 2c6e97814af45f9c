// One sync round: every subscription is listed, the videos the index does
// not know are added to the library and the download list, and then
// everything the list holds is downloaded.
//
// Listing stops early where it can. Newest-first lists (favourites,
// uploaders, watch later) stop at the first page whose entries the index
// all knows, so an unchanged subscription costs one list call. Collections
// and series keep their own order: their first page's total (and update
// time, where the answer has one) is compared with what the index kept, and
// the whole list is read only when it changed.
//
// A video the index does not know, but that the library holds complete
// (added by hand, or the index was lost), is recorded as complete and not
// added. Videos an earlier round left waiting (killed, failed, not yet
// downloaded) are added again: the add procedure reuses the video's folder
// and a part already in place reads "已存在", so nothing is added twice and
// a .part resumes. A video is complete when each of its rows ends "完成" or
// "已存在"; one the service says is gone is skipped; one that fails
// kMaxSyncAttempts rounds in a row is left alone.
//
// One round at a time per run folder (SyncLock). Each subscription gets one
// log line with a timestamp once its videos are added, and the round a
// summary. Runs on the calling thread (with worker threads of its own);
// never throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/ordered_adds.h"
#include "app/sync_index.h"
#include "download/download_engine.h"

namespace pelmora {

inline constexpr std::string_view kSyncBusyText = "另一轮同步正在进行";

struct SyncRoundOptions {
  std::FILE* log = stdout;  // the round's lines; none when null
  // false: add only; the caller's own dispatcher downloads (the desktop
  // program). Videos still waiting are then known complete at a later
  // round from the library.
  bool download = true;
  // Add again the videos earlier rounds left waiting that the library does
  // not hold complete. The desktop program does so at its first round only:
  // later, their rows are still in its list.
  bool resume_waiting = true;
  int lookup_workers = kLookupWorkers;
  int tick_ms = 1000;  // the dispatcher's period
  int refresh_ms = 250;
  DownloadEngineOptions engine;
  // Set from any thread to end the round cleanly: no listing, video or
  // transfer starts after it, running transfers stop and keep their .part
  // files. The context's job runner being stopped does the same.
  const std::atomic<bool>* stop = nullptr;
  // Unix seconds now; the system clock when empty.
  std::function<std::int64_t()> clock;
};

struct SubscriptionRound {
  std::string name;
  RoundRecord record;
};

enum class SyncEnd {
  kDone,     // every subscription had its turn (some may have failed: see them)
  kStopped,  // asked to stop; what was left resumes next round
  kBusy,     // another round holds the run folder's lock; nothing was done
  kFailed,   // the subscriptions or the index could not be read; nothing was done
};

struct SyncRoundResult {
  SyncEnd end = SyncEnd::kDone;
  std::string error;  // kBusy and kFailed
  std::vector<SubscriptionRound> subscriptions;
  int resumed = 0;     // videos earlier rounds left waiting, added again
  int complete = 0;    // videos that ended the round complete
  int incomplete = 0;  // videos added whose rows did not all end complete
  int lookup_failures = 0;
};

SyncRoundResult run_sync_round(AppContext& ctx, const SyncRoundOptions& options = {});

// The folder the library is in: 编辑框_保存路径 when it names an existing
// folder, else the run folder's 下载 (as the add procedure decides).
std::string library_root(AppContext& ctx);

}  // namespace pelmora
