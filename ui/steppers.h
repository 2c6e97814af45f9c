// The arrow buttons beside three number boxes: each press steps the box's
// integer value by one within its bounds. The steppers never check what was
// typed: a box holding letters steps as if it held 0, a value above the upper
// bound comes back to it. Pure functions; the caller writes the box.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr int kStepperLowerBound = 1;
inline constexpr int kMaxThreadsUpperBound = 30;
inline constexpr int kScrollSizeUpperBound = 50;
// The fixed size's own bound; its Up never sets a value above it.
inline constexpr int kFixedSizeUpperBound = 40;

struct Stepper {
  std::string_view box;
  std::string_view up_button;
  std::string_view down_button;
  int upper_bound = 0;
};

// 编辑框_最大线程, 编辑框_滚动弹幕大小, 编辑框_固定弹幕大小 with their buttons.
const std::array<Stepper, 3>& steppers();

// The stepper a button belongs to, and whether it steps up; nullptr when the
// button is no stepper button.
const Stepper* find_stepper(std::string_view button, bool& up);

// The box's next content. The value is the content's integer value (0 when
// it holds no number); Down gives value - 1 but not below 1, Up gives
// value + 1 but not above the upper bound (nor below 1).
std::string stepped_text(std::string_view content, int upper_bound, bool up);

// Integer value of a box's content: leading spaces skipped, then an optional
// minus and digits; 0 when there are none or the number does not fit.
int box_integer(std::string_view content);

}  // namespace pelmora
