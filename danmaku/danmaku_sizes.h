// Font sizes of scrolling and fixed comments, mirrored from their two boxes.
// Read by conversions on any thread without a lock, hence atomics.
#pragma once

#include <atomic>

namespace pelmora {

struct DanmakuSizes {
  std::atomic<int> scroll_size{0};
  std::atomic<int> fixed_size{0};
};

}  // namespace pelmora
