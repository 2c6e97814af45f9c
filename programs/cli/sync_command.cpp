// pelmora-cli sync: runs sync rounds, once or every interval, until
// SIGTERM or SIGINT. A signal ends the round cleanly: nothing new starts,
// running transfers stop and keep their .part files, and the process exits
// within a few seconds; the next round resumes what was left. A second
// signal exits at once (the .part files stay all the same).
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/sync_round.h"
#include "programs/cli/commands.h"

namespace pelmora {

namespace {

constexpr int kDefaultIntervalMinutes = 30;
constexpr int kMaxIntervalMinutes = 7 * 24 * 60;
constexpr auto kSignalPoll = std::chrono::milliseconds(100);

// Set by the handler; read by the round and the watcher.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int signal_number) {
  if (g_stop.exchange(true))
    ::_exit(128 + signal_number);
}

// Installs the handlers for the command's lifetime and passes a signal on to
// the context's jobs (the add stage's lookups stop there).
class StopSignals {
 public:
  explicit StopSignals(AppContext& ctx) : ctx_(ctx) {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &old_term_);
    sigaction(SIGINT, &action, &old_int_);
    watcher_ = std::thread([this] { watch(); });
  }
  ~StopSignals() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGINT, &old_int_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits up to `how_long`; false when a signal came.
  bool wait(std::chrono::milliseconds how_long) {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + how_long;
    while (!g_stop.load() && std::chrono::steady_clock::now() < until)
      wake_.wait_for(lock, kSignalPoll);
    return !g_stop.load();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (g_stop.load()) {
        ctx_.jobs.request_stop();
        return;
      }
      wake_.wait_for(lock, kSignalPoll);
    }
  }

  AppContext& ctx_;
  struct sigaction old_term_ {};
  struct sigaction old_int_ {};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watcher_;
};

int run_sync(CliRun& run) {
  int minutes = kDefaultIntervalMinutes;
  if (run.invocation.has("--interval")) {
    const std::string text = run.invocation.value("--interval");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > kMaxIntervalMinutes) {
      std::fprintf(run.err, "sync: --interval takes minutes from 1 to %d\n", kMaxIntervalMinutes);
      return kExitUsage;
    }
    minutes = static_cast<int>(value);
  }
  const bool once = run.invocation.has("--once");
  g_stop = false;
  StopSignals signals(run.ctx);
  SyncRoundOptions options;
  options.log = run.out;
  options.stop = &g_stop;
  for (;;) {
    const SyncRoundResult result = run_sync_round(run.ctx, options);
    if (result.end == SyncEnd::kBusy || result.end == SyncEnd::kFailed)
      std::fprintf(run.err, "sync: %s\n", result.error.c_str());
    if (result.end == SyncEnd::kStopped || g_stop.load())
      return kExitOk;
    if (once) {
      bool failed =
          result.end != SyncEnd::kDone || result.incomplete > 0 || result.lookup_failures > 0;
      for (const SubscriptionRound& entry : result.subscriptions)
        failed = failed || !entry.record.error.empty();
      return failed ? kExitFailure : kExitOk;
    }
    // The list of one round is not the next round's: rows of finished
    // videos would pile up in a process that runs for months.
    {
      std::lock_guard lock(run.ctx.list_lock);
      run.ctx.task_queue.remove_all();
      run.ctx.download_list.clear_rows();
    }
    if (!signals.wait(std::chrono::minutes(minutes)))
      return kExitOk;
  }
}

}  // namespace

CliCommand sync_command() {
  return {.name = "sync",
          .arguments = "",
          .summary =
              "add and download what is new in the subscriptions, every 30 minutes "
              "until stopped (SIGTERM or SIGINT)",
          .options = {{"--once", "", "run one round and exit (1 when anything failed)"},
                      {"--interval", "MINUTES", "minutes between rounds (default 30)"}},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_sync};
}

}  // namespace pelmora
