/*
 * Runs sync rounds as jobs of the context's runner under kSyncJobKey and turns their results into
 * status-line text. What the round's closure needs sits in a shared Shared block that can outlive
 * the SyncJob: the end observer under a mutex, and an atomic flag set once a round ends done or
 * stopped, which decides whether later rounds resume earlier waiting videos. Each round runs with
 * no log and no downloads, shows its end text, then calls a copy of the observer taken under the
 * lock.
 */
#include "app/sync_job.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace pelmora {

namespace {

// The pattern with each "%d" replaced by the next number.
std::string formatted(std::string_view pattern, std::initializer_list<int> numbers) {
  std::string text;
  auto number = numbers.begin();
  // Example: "a %d b %d" with {3, 4} gives "a 3 b 4". A "%d" with no number left becomes empty
  // text, and extra numbers are unused.
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t mark = pattern.find("%d", at);
    // When no "%d" is left, mark is npos and the length wraps to a huge value, which substr clamps
    // to the rest of the pattern, so the tail is appended before the loop ends.
    text.append(pattern.substr(at, mark - at));
    if (mark == std::string_view::npos)
      break;
    text += number != numbers.end() ? std::to_string(*number++) : std::string();
    at = mark + 2;
  }
  return text;
}

}  // namespace

std::string sync_end_text(const SyncRoundResult& result) {
  switch (result.end) {
    case SyncEnd::kBusy:
      return std::string(kSyncBusyText);
    case SyncEnd::kFailed:
      return std::string(kSyncFailedText) + result.error;
    case SyncEnd::kStopped:
      return std::string(kSyncStoppedText);
    case SyncEnd::kDone:
      break;
  }
  // Failures are the failed lookups plus one per subscription whose listing failed. Example: 2
  // lookups and one listing error give 3, and the text with failures is chosen.
  int added = 0;
  int failed = result.lookup_failures;
  for (const SubscriptionRound& entry : result.subscriptions) {
    added += entry.record.added;
    if (!entry.record.error.empty())
      ++failed;
  }
  return failed > 0 ? formatted(kSyncDoneWithFailuresText, {added, failed})
                    : formatted(kSyncDoneText, {added});
}

struct SyncJob::Shared {
  std::mutex mutex;
  EndObserver observer;
  std::atomic<bool> resumed{false};  // the process's first round has run
};

SyncJob::SyncJob(AppContext& ctx) : ctx_(ctx), shared_(std::make_shared<Shared>()) {}

void SyncJob::set_end_observer(EndObserver observer) {
  std::lock_guard lock(shared_->mutex);
  shared_->observer = std::move(observer);
}

// The runner is asked by key, so a round started by any SyncJob of the same context counts.
bool SyncJob::running() const {
  return ctx_.jobs.busy(kSyncJobKey);
}

// A round that starts between this check and start()'s own check makes start() show kSyncBusyText.
bool SyncJob::start_unless_running() {
  return !running() && start();
}

bool SyncJob::start() {
  if (running()) {
    ctx_.status_line.show_status(kSyncBusyText);
    return false;
  }
  // The job captures the context reference and a copy of the shared block, not this, so it never
  // touches the SyncJob, which may be gone by then.
  AppContext& ctx = ctx_;
  std::shared_ptr<Shared> shared = shared_;
  const JobRunner::Start started = ctx_.jobs.start(
      [&ctx, shared] {
        ctx.status_line.show_status(kSyncRunningText);
        SyncRoundOptions options;
        options.log = nullptr;
        options.download = false;
        // Stays true until a round of this process ends kDone or kStopped; kBusy and kFailed
        // rounds did nothing, so the next round still resumes.
        options.resume_waiting = !shared->resumed.load();
        const SyncRoundResult result = run_sync_round(ctx, options);
        if (result.end == SyncEnd::kDone || result.end == SyncEnd::kStopped)
          shared->resumed = true;
        ctx.status_line.show_status(sync_end_text(result));
        // The observer is copied under the lock and called outside it, so a long observer does not
        // hold up set_end_observer.
        EndObserver observer;
        {
          std::lock_guard lock(shared->mutex);
          observer = shared->observer;
        }
        if (observer)
          observer(result);
      },
      std::string(kSyncJobKey));
  // The runner can still refuse if another round began after the running() check above.
  if (started == JobRunner::Start::kBusy)
    ctx_.status_line.show_status(kSyncBusyText);
  return started == JobRunner::Start::kStarted;
}

}  // namespace pelmora
