#include "app/ordered_adds.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "app/add_video_to_list.h"

namespace pelmora {

namespace {

// Prepared videos wait here until every video before them has its rows.
class InOrderRows {
 public:
  InOrderRows(AppContext& ctx, std::size_t count) : sink_(ctx), ready_(count), results_(count) {}

  void put(std::size_t index, PreparedVideo prepared) {
    std::lock_guard lock(mutex_);
    ready_[index] = std::move(prepared);
    // Whoever completes the run of ready videos at the front adds their rows.
    while (next_ < ready_.size() && ready_[next_]) {
      results_[next_] = commit_video(*ready_[next_], sink_);
      ready_[next_].reset();
      ++next_;
    }
  }

  std::vector<AddVideoResult> results() {
    std::lock_guard lock(mutex_);
    return results_;
  }

 private:
  ListRowSink sink_;
  std::mutex mutex_;  // taken before the list lock, never inside it
  std::vector<std::optional<PreparedVideo>> ready_;
  std::vector<AddVideoResult> results_;
  std::size_t next_ = 0;
};

}  // namespace

std::vector<AddVideoResult> add_videos_in_order(AppContext& ctx,
                                                const std::vector<std::string>& bvids,
                                                int workers) {
  if (bvids.empty())
    return {};
  const AddVideoOptions options = add_video_options(ctx);
  InOrderRows rows(ctx, bvids.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      const std::size_t index = next.fetch_add(1);
      if (index >= bvids.size())
        return;
      PreparedVideo prepared;
      // A video skipped at the end still takes its place, so the rows after
      // it are not held back.
      if (!ctx.jobs.stop_requested()) {
        try {
          prepared = prepare_video(bvids[index], options);
        } catch (const std::exception& e) {
          prepared.error_text = e.what();
        }
      }
      rows.put(index, std::move(prepared));
    }
  };
  const int count = std::clamp<int>(workers, 1, static_cast<int>(bvids.size()));
  std::vector<std::thread> threads;
  for (int i = 1; i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::exception&) {
      break;  // fewer helpers: the calling thread works on regardless
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  return rows.results();
}

}  // namespace pelmora
