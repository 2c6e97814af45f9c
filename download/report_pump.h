// One thread for the progress reports of many transfers, in place of a relay
// and a timer thread for each. A transfer opens a channel with its callback;
// the reports it posts and the progress reports the pump makes for it at its
// period reach the callback in the order they were posted or made, on the
// pump's thread, so that a transfer never waits for a callback. A slow
// callback delays the other channels' reports, never a transfer.
//
// Any thread may open and post. tick, untick and close are called by the
// channel's owner holding no lock that its callback or maker takes: they wait
// for a delivery of that channel in progress. The pump outlives its channels.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "download/progress_callback.h"

namespace pelmora {

class ReportPump {
 public:
  using Channel = std::uint64_t;
  using Maker = std::function<ProgressReport()>;

  ReportPump();
  ~ReportPump();  // ends the thread; channels still open are dropped
  ReportPump(const ReportPump&) = delete;
  ReportPump& operator=(const ReportPump&) = delete;

  Channel open(ProgressCallback callback);
  // Queued behind what the channel posted or had made before.
  void post(Channel channel, ProgressReport report);
  // Makes a report with `maker` every `period_ms`, the first after
  // `initial_delay_ms`, until untick or close. A channel that ticks already
  // keeps its schedule.
  void tick(Channel channel, Maker maker, int period_ms, int initial_delay_ms);
  // No report is made for the channel from the return on.
  void untick(Channel channel);
  // Delivers what the channel posted, makes no more, and forgets it.
  void close(Channel channel);

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    ProgressCallback callback;
    std::deque<ProgressReport> queue;
    Maker maker;  // empty: not ticking
    Clock::duration period{};
    Clock::time_point due{};
  };
  struct Work;

  void run();
  bool take_work(Work& work, Clock::time_point& next_due);
  void wait_idle(std::unique_lock<std::mutex>& lock, Channel channel);

  std::mutex mutex_;
  std::condition_variable wake_;  // work for the pump
  std::condition_variable idle_;  // a delivery ended
  std::map<Channel, Entry> channels_;
  Channel next_ = 1;
  Channel busy_ = 0;  // the channel whose report is being made or delivered
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pelmora
