/*
 * Feeds posted reports from a queue to the callback, one at a time, on its own thread; close marks
 * the relay closing, wakes that thread and joins it.
 */
#include "download/report_relay.h"

#include <utility>

namespace pelmora {

ReportRelay::ReportRelay(ProgressCallback callback)
    : callback_(std::move(callback)), thread_(&ReportRelay::run, this) {}

ReportRelay::~ReportRelay() {
  close();
}

void ReportRelay::post(ProgressReport report) {
  {
    std::lock_guard guard(mutex_);
    if (closing_)
      return;
    queue_.push_back(std::move(report));
  }
  cv_.notify_one();
}

void ReportRelay::close() {
  {
    std::lock_guard guard(mutex_);
    closing_ = true;
  }
  cv_.notify_one();
  // The joinable check lets the destructor's close follow an earlier explicit close.
  if (thread_.joinable())
    thread_.join();
}

void ReportRelay::run() {
  for (;;) {
    ProgressReport report;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      // The queue can be empty here only when closing, so reports still queued at close are
      // delivered first.
      if (queue_.empty())
        return;
      report = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      if (callback_)
        callback_(report);
    } catch (...) {
      // A failing callback loses this report only; the transfer goes on.
    }
  }
}

}  // namespace pelmora
