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
#include <map>
#include <string>
#include <string_view>

#include "app/run_output.h"

namespace pelmora {

std::string row_json(const PartView& part, std::string_view status);
std::string summary_json(const RunSummary& summary);

class JsonProgress : public RunOutput {
 public:
  JsonProgress(std::FILE* out, int progress_interval_ms);

  void show(const RunPicture& picture) override;
  void finish(const RunPicture& picture) override { show(picture); }
  void summarise(const RunSummary& summary) override;

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* out_;
  std::chrono::milliseconds interval_;
  std::map<int, Clock::time_point> written_;  // by part number
};

}  // namespace pelmora
