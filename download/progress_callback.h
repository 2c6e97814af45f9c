// What a transfer tells its owner while it runs. Reports of one transfer reach
// the callback one at a time, in the order they were made, `finished` last;
// they come from the transfer's reporter thread (and `finished` from its
// worker), never with a lock of the downloader held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelmora {

enum class ReportKind : int32_t { started = 1, progress = 2, finished = 3, read_failed = -1 };

struct ProgressReport {
  int32_t user_value = 0;  // handed back unchanged (the task's row)
  ReportKind kind = ReportKind::progress;
  int64_t total = 0;       // announced length; 0 when none was announced
  int64_t downloaded = 0;  // bytes received so far
  int64_t remaining = 0;   // total - downloaded; 0 when total is 0
  float fraction = 0.0f;   // downloaded / total; 0 when total is 0
  float speed = 0.0f;      // moving average in units of 1024 bytes per second
  int32_t elapsed = 0;     // milliseconds since the started report
  std::string path;        // the video path
  // Only meaningful in the finished report: the video file is complete and in
  // place. A short, cut, refused or unwritten transfer reports false even when
  // downloaded happens to equal total.
  bool succeeded = false;
  // The row's status text instead of the one of the kind, when not empty
  // (a task that joins tracks after its transfers says so).
  std::string status;
};

using ProgressCallback = std::function<void(const ProgressReport&)>;

}  // namespace pelmora
