/*
 * Delivers the reports of many channels on one thread. post queues a report on its channel, and
 * tick gives the channel a maker with a due time. run takes one piece of work at a time under the
 * mutex, then makes and delivers it unlocked while busy_ names its channel. untick and close wait
 * on idle_ until busy_ leaves their channel, so no callback of that channel runs after they
 * return.
 */
#include "download/report_pump.h"

#include <algorithm>
#include <utility>

namespace pelmora {

struct ReportPump::Work {
  Channel channel = 0;
  ProgressCallback callback;
  Maker maker;  // set: make the report now
  ProgressReport report;
};

ReportPump::ReportPump() : thread_(&ReportPump::run, this) {}

ReportPump::~ReportPump() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

ReportPump::Channel ReportPump::open(ProgressCallback callback) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1, so busy_ == 0 means no delivery is in progress.
  const Channel channel = next_++;
  channels_[channel].callback = std::move(callback);
  return channel;
}

void ReportPump::post(Channel channel, ProgressReport report) {
  {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(channel);
    if (it == channels_.end())
      return;
    it->second.queue.push_back(std::move(report));
  }
  wake_.notify_one();
}

void ReportPump::tick(Channel channel, Maker maker, int period_ms, int initial_delay_ms) {
  {
    std::lock_guard lock(mutex_);
    const auto it = channels_.find(channel);
    if (it == channels_.end() || it->second.maker)
      return;
    Entry& entry = it->second;
    entry.maker = std::move(maker);
    // A period of 0 or less becomes 1 ms, so due moves forward on each tick.
    entry.period = std::chrono::milliseconds(period_ms > 0 ? period_ms : 1);
    entry.due = Clock::now() + std::chrono::milliseconds(initial_delay_ms);
  }
  wake_.notify_one();
}

void ReportPump::untick(Channel channel) {
  std::unique_lock lock(mutex_);
  const auto it = channels_.find(channel);
  if (it == channels_.end())
    return;
  it->second.maker = nullptr;
  // A report made before the call may still be on its way.
  wait_idle(lock, channel);
}

void ReportPump::close(Channel channel) {
  std::unique_lock lock(mutex_);
  const auto it = channels_.find(channel);
  if (it == channels_.end())
    return;
  it->second.maker = nullptr;
  // Waits until the pump has delivered every queued report of this channel, or is stopping.
  idle_.wait(lock, [&] { return stopping_ || it->second.queue.empty(); });
  wait_idle(lock, channel);
  channels_.erase(it);
}

void ReportPump::wait_idle(std::unique_lock<std::mutex>& lock, Channel channel) {
  // On the pump thread busy_ is this very channel, so the wait would never end.
  if (std::this_thread::get_id() == thread_.get_id())
    return;  // from a callback of the pump itself: nothing else runs
  idle_.wait(lock, [&] { return busy_ != channel; });
}

bool ReportPump::take_work(Work& work, Clock::time_point& next_due) {
  const Clock::time_point now = Clock::now();
  next_due = Clock::time_point::max();
  // Channels are scanned in ascending number, so the lowest-numbered channel with work is served
  // first.
  for (auto& [channel, entry] : channels_) {
    // Posted reports first: they were queued before any report made now.
    if (!entry.queue.empty()) {
      work.channel = channel;
      work.callback = entry.callback;
      work.report = std::move(entry.queue.front());
      entry.queue.pop_front();
      return true;
    }
    if (!entry.maker)
      continue;
    if (entry.due <= now) {
      work.channel = channel;
      work.callback = entry.callback;
      work.maker = entry.maker;
      // Late ticks are not made up: the next is a period from now.
      entry.due = std::max(entry.due + entry.period, now + entry.period / 2);
      return true;
    }
    // Of the channels not yet due, the soonest due time tells run how long to sleep.
    next_due = std::min(next_due, entry.due);
  }
  return false;
}

void ReportPump::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    Work work;
    Clock::time_point next_due;
    if (!take_work(work, next_due)) {
      if (next_due == Clock::time_point::max())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, next_due);
      continue;
    }
    busy_ = work.channel;
    lock.unlock();
    try {
      if (work.maker)
        work.report = work.maker();
      if (work.callback)
        work.callback(work.report);
    } catch (...) {
      // A failing callback loses this report only; the transfer goes on.
    }
    // Drops the copied callback and maker before relocking, so what they hold is released outside
    // the mutex.
    work = Work{};
    lock.lock();
    busy_ = 0;
    // Wakes any untick or close that waits for this channel to be idle.
    idle_.notify_all();
  }
}

}  // namespace pelmora
