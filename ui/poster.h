// Hands work to the UI side. Workers never touch a widget: they post a
// function and the UI thread runs it. The Qt window queues it on its event
// loop; the command-line program and tests use QueuePoster and drain it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pelmora {

class Poster {
 public:
  virtual ~Poster() = default;
  // Any thread; returns at once. Functions run in the order of posting.
  virtual void post(std::function<void()> task) = 0;
};

// A plain queue of posted functions. post() from any thread; drain() from the
// one thread that plays the UI side.
class QueuePoster final : public Poster {
 public:
  void post(std::function<void()> task) override;
  // Runs every function waiting at the call, in order, outside the lock;
  // functions posted meanwhile wait for the next drain. A function that throws
  // is skipped. Returns how many ran without throwing.
  int drain();
  // Blocks until something is posted or `timeout` passes; true when something waits.
  bool wait(std::chrono::milliseconds timeout);
  int pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace pelmora
