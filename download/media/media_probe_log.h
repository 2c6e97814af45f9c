// FFmpeg's own log messages, kept off standard error: one process-wide
// callback drops them, except on a thread that holds a MediaLogCapture, which
// keeps the last error-level message for the error text of a probe or a join.
// Any thread; a capture belongs to the thread that made it.
#pragma once

#include <string>

namespace pelmora {

class MediaLogCapture {
 public:
  MediaLogCapture();  // installs the callback on first use in the process
  ~MediaLogCapture();
  MediaLogCapture(const MediaLogCapture&) = delete;
  MediaLogCapture& operator=(const MediaLogCapture&) = delete;

  // The last error-level message logged on this thread since the capture
  // began or was cleared; empty when none.
  const std::string& last_error() const { return last_error_; }
  void clear() { last_error_.clear(); }

  // Called by the callback only.
  void keep(std::string message) { last_error_ = std::move(message); }

 private:
  MediaLogCapture* outer_;  // a capture further up this thread's stack
  std::string last_error_;
};

}  // namespace pelmora
