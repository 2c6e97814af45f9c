/*
 * Checks stepped_text, which moves a numeric box's text one step up or down within 1 and an upper
 * bound, and find_stepper, which maps a stepper button to its box, its direction and its bound.
 */
#include "ui/steppers.h"

#include <gtest/gtest.h>

#include "ui/control_names.h"
#include "ui/window_controls.h"

namespace pelmora {
namespace {

TEST(Steppers, StepWithinBounds) {
  const struct {
    const char* content;
    int upper;
    bool up;
    const char* after;
  } cases[] = {
      {"30", 30, true, "30"},
      {"1", 30, false, "1"},
      {"2", 30, false, "1"},
      {"5", 30, true, "6"},
      {"49", 50, true, "50"},
      {"50", 50, true, "50"},
      {"0", 30, true, "1"},
      {"0", 30, false, "1"},
      {"", 30, true, "1"},
      {"", 30, false, "1"},
      {"abc", 50, true, "1"},
      {"abc", 50, false, "1"},
      {"31", 30, true, "30"},
      {"31", 30, false, "30"},
      {"100", 40, false, "99"},
      {"-5", 30, true, "1"},
      {" 7", 30, true, "8"},
      {"12abc", 30, false, "11"},
      {"2147483647", 50, true, "50"},
      {"-2147483648", 50, false, "1"},
      {"99999999999", 30, true, "1"},
  };
  // Empty, unreadable, non-positive or overflowing text becomes 1. Leading blanks are skipped and
  // trailing text is ignored. Going up clamps at the bound, so 31 up gives 30. Going down
  // subtracts one and then lifts the result to at least 1, so 100 down with bound 40 gives 99.
  for (const auto& c : cases) {
    EXPECT_EQ(stepped_text(c.content, c.upper, c.up), c.after)
        << "\"" << c.content << "\" " << (c.up ? "up" : "down");
  }
}

TEST(Steppers, ButtonsFindTheirBoxAndBound) {
  const struct {
    const char* button;
    const char* box;
    bool up;
    int upper;
  } cases[] = {
      {ctl::kMaxThreadsUp, ctl::kMaxThreads, true, 30},
      {ctl::kMaxThreadsDown, ctl::kMaxThreads, false, 30},
      {ctl::kScrollSizeUp, ctl::kScrollSize, true, 50},
      {ctl::kScrollSizeDown, ctl::kScrollSize, false, 50},
      {ctl::kFixedSizeUp, ctl::kFixedSize, true, 40},
      {ctl::kFixedSizeDown, ctl::kFixedSize, false, 40},
  };
  for (const auto& c : cases) {
    // up starts opposite to the expected direction, so the check proves that find_stepper wrote
    // it.
    bool up = !c.up;
    const Stepper* stepper = find_stepper(c.button, up);
    ASSERT_NE(stepper, nullptr) << c.button;
    EXPECT_EQ(stepper->box, c.box);
    EXPECT_EQ(up, c.up) << c.button;
    EXPECT_EQ(stepper->upper_bound, c.upper) << c.button;
  }
  bool up = false;
  // A button that is no stepper, and the box itself, give null.
  EXPECT_EQ(find_stepper(ctl::kClearButton, up), nullptr);
  EXPECT_EQ(find_stepper(ctl::kMaxThreads, up), nullptr);
}

}  // namespace
}  // namespace pelmora
