// Moving average over the last 60 speed samples (about 30 s of reports).
// Any thread may call; the ring is guarded by its own lock.
#pragma once

#include <array>

#include "download/section_lock.h"

namespace pelmora {

class SpeedWindow {
 public:
  static constexpr int kSlots = 60;

  void add_sample(float sample);
  // Sum of the held samples divided by their count; 0 while none is held.
  float mean() const;
  int count() const;

 private:
  mutable SectionLock lock_;
  std::array<float, kSlots> samples_{};
  int position_ = 0;
  int count_ = 0;
};

}  // namespace pelmora
