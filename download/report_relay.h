// Hands progress reports to a callback on one thread of its own, in the order
// they were posted, so that the transfer and its timer never wait for the
// callback. post() may be called from any thread until close().
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "download/progress_callback.h"

namespace pelmora {

class ReportRelay {
 public:
  explicit ReportRelay(ProgressCallback callback);
  ~ReportRelay();
  ReportRelay(const ReportRelay&) = delete;
  ReportRelay& operator=(const ReportRelay&) = delete;

  void post(ProgressReport report);
  // Delivers everything posted so far, then ends the thread. Later posts are dropped.
  void close();

 private:
  void run();

  ProgressCallback callback_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ProgressReport> queue_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace pelmora
