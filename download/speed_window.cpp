/*
 * Keeps speed samples in a fixed ring of kSlots, overwriting the oldest once full, and averages
 * whatever it holds.
 */
#include "download/speed_window.h"

#include <mutex>

namespace pelmora {

void SpeedWindow::add_sample(float sample) {
  std::lock_guard guard(lock_);
  // Wraps to slot 0 before writing, so the 61st sample replaces the first.
  if (position_ == kSlots)
    position_ = 0;
  samples_[position_++] = sample;
  if (count_ < kSlots)
    ++count_;
}

float SpeedWindow::mean() const {
  std::lock_guard guard(lock_);
  if (count_ == 0)
    return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < count_; ++i) sum += samples_[i];
  return sum / static_cast<float>(count_);
}

int SpeedWindow::count() const {
  std::lock_guard guard(lock_);
  return count_;
}

}  // namespace pelmora
