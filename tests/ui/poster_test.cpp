/*
 * Checks QueuePoster. post queues tasks from any thread, drain runs them on the calling thread in
 * post order and returns a count, and wait lets the draining thread sleep between drains.
 */
#include "ui/poster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

TEST(QueuePoster, DrainRunsWhatWaitedInOrder) {
  QueuePoster poster;
  std::vector<int> ran;
  poster.post([&] { ran.push_back(1); });
  poster.post([&] {
    ran.push_back(2);
    poster.post([&] { ran.push_back(4); });  // waits for the next drain
  });
  poster.post([] { throw std::runtime_error("faulty"); });
  poster.post([&] { ran.push_back(3); });
  EXPECT_EQ(poster.pending(), 4);
  // Three of the four ran and were counted. The task that threw did not stop the ones after it,
  // and the task posted during the drain is left for the next drain.
  EXPECT_EQ(poster.drain(), 3);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(poster.wait(std::chrono::milliseconds(0)));
  EXPECT_EQ(poster.drain(), 1);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(poster.drain(), 0);
}

TEST(QueuePosterConcurrency, PostsFromWorkersReachTheDrainingThread) {
  constexpr int kWorkers = 4;
  constexpr int kPostsEach = 500;
  QueuePoster poster;
  std::vector<std::vector<int>> seen(kWorkers);  // touched only by the draining thread
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kPostsEach; ++i) poster.post([&seen, w, i] { seen[w].push_back(i); });
    });
  }
  int ran = 0;
  while (ran < kWorkers * kPostsEach) {
    poster.wait(std::chrono::milliseconds(50));
    ran += poster.drain();
  }
  for (auto& worker : workers) worker.join();
  for (const auto& list : seen) {
    // Each worker's posts arrive in the order that worker made them, even though the workers
    // interleave.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kPostsEach));
    for (int i = 0; i < kPostsEach; ++i) EXPECT_EQ(list[i], i);
  }
}

}  // namespace
}  // namespace pelmora
