/*
 * Runs a routine on a thread of its own: one initial sleep, then the routine and a sleep in turn,
 * each sleep being a condition-variable wait that a stop request under the mutex ends at once.
 */
#include "download/repeating_timer.h"

#include <chrono>
#include <utility>

namespace pelmora {

RepeatingTimer::~RepeatingTimer() {
  stop_timer();
}

bool RepeatingTimer::start_timer(std::function<void()> routine,
                                 const RepeatingTimerOptions& options) {
  if (thread_.joinable())
    return false;
  {
    std::lock_guard guard(mutex_);
    // Cleared so that a timer that was stopped can be started again.
    stop_requested_ = false;
    period_ms_ = options.period_ms;
  }
  thread_ = std::thread(&RepeatingTimer::run, this, std::move(routine), options.initial_delay_ms);
  return true;
}

int RepeatingTimer::stop_timer() {
  if (!thread_.joinable())
    return -1;
  {
    std::lock_guard guard(mutex_);
    // Set under the mutex, so the sleeping thread cannot miss it between checking its predicate
    // and waiting.
    stop_requested_ = true;
  }
  wake_.notify_all();
  thread_.join();
  return 0;
}

void RepeatingTimer::set_period(int period_ms) {
  std::lock_guard guard(mutex_);
  period_ms_ = period_ms;
}

bool RepeatingTimer::sleep_ms(int ms) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns the predicate's value, so true means stopped; a negative
  // time becomes 0.
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                         [this] { return stop_requested_; });
}

void RepeatingTimer::run(std::function<void()> routine, int initial_delay_ms) {
  try {
    if (!sleep_ms(initial_delay_ms))
      return;
    for (;;) {
      routine();
      int period = 0;
      {
        std::lock_guard guard(mutex_);
        period = period_ms_;
      }
      if (!sleep_ms(period))
        return;
    }
  } catch (...) {
    // A failing routine ends the timer; the owner still joins it.
  }
}

}  // namespace pelmora
