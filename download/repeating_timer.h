// Calls a routine periodically on a thread of its own: first after the initial
// delay, then every period. Sleeps end early when the timer is stopped. The
// owner starts and stops it from one thread; the routine runs on the timer
// thread and must not call stop_timer itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pelmora {

struct RepeatingTimerOptions {
  int period_ms = 1000;
  int initial_delay_ms = 0;
};

class RepeatingTimer {
 public:
  RepeatingTimer() = default;
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // False (and nothing changes) when a timer thread already runs.
  bool start_timer(std::function<void()> routine, const RepeatingTimerOptions& options);
  // -1 when no timer thread runs; otherwise 0 once the thread has ended (a
  // routine call in progress is finished first).
  int stop_timer();
  // Takes effect from the next sleep on.
  void set_period(int period_ms);
  bool running() const { return thread_.joinable(); }

 private:
  void run(std::function<void()> routine, int initial_delay_ms);
  // False when a stop request ended the sleep.
  bool sleep_ms(int ms);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;
  int period_ms_ = 1000;
  std::thread thread_;
};

}  // namespace pelmora
