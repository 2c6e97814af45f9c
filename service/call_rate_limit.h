// The rate limit of the service's API: per kind of call (list, info, play
// address), the starts of two calls are at least `spacing` apart, whichever
// threads make them; kinds do not wait for each other. A token bucket that
// holds one token, kept as the time the next token is due: a caller takes
// the next free start and waits for it, so callers that come together go one
// after another in the order they came. Spacing 0 turns the limit off.
//
// Any thread; reserve() takes an internal lock only to hand out the start.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace pelmora {

class CallRateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kKinds = 3;

  explicit CallRateLimit(std::chrono::milliseconds spacing) : spacing_(spacing) {}

  // The start the next call of `kind` may have, not before `earliest`; the
  // slot is taken. `kind` < kKinds.
  Clock::time_point reserve(std::size_t kind, Clock::time_point earliest);

 private:
  const std::chrono::milliseconds spacing_;
  std::mutex mutex_;
  std::array<Clock::time_point, kKinds> next_start_{};
};

}  // namespace pelmora
