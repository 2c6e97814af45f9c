// An auto-reset event: signal() wakes one waiter, and a signal that arrives
// before anyone waits is kept until the next wait. Any thread may call.
#pragma once

#include <condition_variable>
#include <mutex>

namespace pelmora {

class DoneEvent {
 public:
  void signal();
  // Blocks until signalled; consumes the signal.
  void wait();
  // False when the time ran out first.
  bool wait_for(int timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace pelmora
