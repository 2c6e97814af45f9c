/*
 * Hands out each call kind's next free start under one lock, pushing that kind's slot one spacing
 * later per reservation.
 */
#include "service/call_rate_limit.h"

#include <algorithm>

namespace pelmora {

CallRateLimit::Clock::time_point CallRateLimit::reserve(std::size_t kind,
                                                        Clock::time_point earliest) {
  std::lock_guard lock(mutex_);
  const Clock::time_point start = std::max(earliest, next_start_[kind]);
  next_start_[kind] = start + spacing_;
  return start;
}

}  // namespace pelmora
