/*
 * Checks SpeedWindow, which keeps up to the last sixty speed samples and reports their mean and
 * how many it holds. The tests use an empty window, short runs, and runs longer than sixty
 * samples, where the oldest samples drop out as new ones arrive.
 */
#include "download/speed_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelmora {
namespace {

TEST(SpeedWindowTest, MeanOfTheHeldSamples) {
  struct Case {
    std::vector<float> samples;
    float mean;
    int count;
  };
  std::vector<float> seventy;
  for (int i = 1; i <= 70; ++i) seventy.push_back(static_cast<float>(i));
  std::vector<float> steady(100, 1024.0f);  // 1 MB/s sampled every half second
  const std::vector<Case> cases = {
      {{}, 0.0f, 0},         {{4.0f}, 4.0f, 1}, {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 3.0f, 5},
      {seventy, 40.5f, 60},  // the ring keeps 11..70
      {steady, 1024.0f, 60},
  };
  // Each case starts from a fresh window, so no earlier case's samples affect its mean.
  for (const auto& c : cases) {
    SpeedWindow window;
    for (float s : c.samples) window.add_sample(s);
    EXPECT_FLOAT_EQ(window.mean(), c.mean);
    EXPECT_EQ(window.count(), c.count);
  }
}

// Sixty samples of 1000 followed by 59 zeros leave one 1000 in the ring, giving a mean of 1000/60.
// The sixtieth zero pushes out that last 1000.
TEST(SpeedWindowTest, OldSamplesLeaveAfterSixtyNewOnes) {
  SpeedWindow window;
  for (int i = 0; i < 60; ++i) window.add_sample(1000.0f);
  for (int i = 0; i < 59; ++i) window.add_sample(0.0f);
  EXPECT_FLOAT_EQ(window.mean(), 1000.0f / 60.0f);
  window.add_sample(0.0f);
  EXPECT_FLOAT_EQ(window.mean(), 0.0f);
}

}  // namespace
}  // namespace pelmora
