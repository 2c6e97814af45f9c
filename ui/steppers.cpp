/*
 * Maps arrow buttons to their boxes and turns a box's text into its stepped text: find_stepper
 * picks the Stepper and direction, box_integer reads the typed number, and stepped_text adds or
 * subtracts one and bounds it.
 */
#include "ui/steppers.h"

#include <charconv>

#include "ui/control_names.h"
#include "ui/window_controls.h"

namespace pelmora {

const std::array<Stepper, 3>& steppers() {
  static const std::array<Stepper, 3> all = {{
      {ctl::kMaxThreads, ctl::kMaxThreadsUp, ctl::kMaxThreadsDown, kMaxThreadsUpperBound},
      {ctl::kScrollSize, ctl::kScrollSizeUp, ctl::kScrollSizeDown, kScrollSizeUpperBound},
      {ctl::kFixedSize, ctl::kFixedSizeUp, ctl::kFixedSizeDown, kFixedSizeUpperBound},
  }};
  return all;
}

// `up` is written only when a stepper is found; on nullptr it keeps whatever the caller passed in.
const Stepper* find_stepper(std::string_view button, bool& up) {
  for (const Stepper& stepper : steppers()) {
    if (button == stepper.up_button || button == stepper.down_button) {
      up = button == stepper.up_button;
      return &stepper;
    }
  }
  return nullptr;
}

int box_integer(std::string_view content) {
  std::size_t begin = content.find_first_not_of(" \t");
  if (begin == std::string_view::npos)
    return 0;
  int value = 0;
  const char* first = content.data() + begin;
  auto [end, error] = std::from_chars(first, content.data() + content.size(), value);
  // No digits after the spaces, or a number too big for int, gives 0; trailing letters are
  // ignored, so "12ab" reads as 12.
  if (error != std::errc() || end == first)
    return 0;
  return value;
}

std::string stepped_text(std::string_view content, int upper_bound, bool up) {
  // Widened so that a typed INT_MAX or INT_MIN cannot overflow the step.
  long long value = static_cast<long long>(box_integer(content)) + (up ? 1 : -1);
  // Down does not look at the upper bound: a typed 100 steps down to 99.
  if (up && value > upper_bound)
    value = upper_bound;
  if (value < kStepperLowerBound)
    value = kStepperLowerBound;
  return std::to_string(value);
}

}  // namespace pelmora
