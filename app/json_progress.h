// The run as JSON lines for scripts and services (--json): one object per
// row change and one summary object at the end, each on a line of its own,
// keys always present and in this order:
//   {"type":"row","row":1,"title":…,"part":…,"quality":…,"status":…,
//    "size":…,"downloaded":…,"speed":…,"elapsed_ms":…,"error":…,"path":…}
//   {"type":"summary","parts":…,"done":…,"exists":…,"failed":…,"queued":…,
//    "bytes":…,"elapsed_ms":…,"failures":[{"row","title","part","status",
//    "error"}],"not_added":[{"link","error"}],"unrecognised":[…],"exit_code":…}
// A row object is written when the row is listed (its status then, "" while
// it waits), when its transfer starts ("开始下载", with the length and the
// bytes in hand then), while it runs ("正在下载", at most once per progress
// interval) and when it ends (the row's status). Sizes are bytes, speeds
// bytes per second. The README lists what each key holds.
//
// Called on the run's thread only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/run_output.h"

namespace pelmora {

std::string row_json(const PartView& part, std::string_view status);
std::string summary_json(const RunSummary& summary);

class JsonProgress : public RunOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // `now` is the clock the interval is measured on; steady_clock's if empty.
  JsonProgress(std::FILE* out, int progress_interval_ms,
               std::function<Clock::time_point()> now = {});

  void show(const RunPicture& picture) override;
  void finish(const RunPicture& picture) override { show(picture); }
  void summarise(const RunSummary& summary) override;

 private:
  std::FILE* out_;
  std::chrono::milliseconds interval_;
  std::function<Clock::time_point()> now_;
  // When each running part's line was last written, by part number; a part
  // with no entry is due (the clock's epoch may be the machine's boot).
  std::map<int, Clock::time_point> written_;
};

}  // namespace pelmora
