#include "download/repeating_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pelmora {
namespace {

void wait_until(const std::atomic<int>& value, int at_least) {
  while (value.load() < at_least) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(RepeatingTimerTest, TicksUntilStopped) {
  RepeatingTimer timer;
  std::atomic<int> ticks{0};
  EXPECT_EQ(timer.stop_timer(), -1);  // nothing runs yet
  ASSERT_TRUE(timer.start_timer([&] { ++ticks; }, {.period_ms = 1, .initial_delay_ms = 0}));
  EXPECT_FALSE(timer.start_timer([&] { ticks += 1000; }, {}));  // one thread at a time
  wait_until(ticks, 3);
  EXPECT_EQ(timer.stop_timer(), 0);
  int after_stop = ticks.load();
  EXPECT_LT(after_stop, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks.load(), after_stop);
  EXPECT_FALSE(timer.running());
  EXPECT_EQ(timer.stop_timer(), -1);

  // It can run again after a stop, with a changed period.
  ASSERT_TRUE(timer.start_timer([&] { ++ticks; }, {.period_ms = 60000, .initial_delay_ms = 0}));
  timer.set_period(1);
  wait_until(ticks, after_stop + 3);
  EXPECT_EQ(timer.stop_timer(), 0);
}

TEST(RepeatingTimerTest, StopEndsTheInitialDelayAndThePeriod) {
  std::atomic<int> ticks{0};
  {
    RepeatingTimer timer;
    timer.start_timer([&] { ++ticks; }, {.period_ms = 1000, .initial_delay_ms = 600000});
    EXPECT_EQ(timer.stop_timer(), 0);  // returns without sitting out the delay
  }
  EXPECT_EQ(ticks.load(), 0);
  {
    RepeatingTimer timer;
    timer.start_timer([&] { ++ticks; }, {.period_ms = 600000, .initial_delay_ms = 0});
    wait_until(ticks, 1);
  }  // the destructor stops it in the middle of the long period
  EXPECT_EQ(ticks.load(), 1);
}

}  // namespace
}  // namespace pelmora
