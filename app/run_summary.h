// The end of a `pelmora-cli add` run in numbers: parts done, already there
// and failed (with why), what could not be added, bytes and time, and the
// exit code. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/add_commands.h"
#include "app/run_progress.h"

namespace pelmora {

struct RunSummary {
  bool downloaded = true;  // false: the rows were only added (--no-download)
  int parts = 0;
  int done = 0;                    // "完成"
  int exists = 0;                  // "已存在"
  int failed = 0;                  // any other end, or never started although downloads ran
  int queued = 0;                  // added and not downloaded (--no-download)
  std::vector<PartView> failures;  // each with its error
  std::vector<AddFailure> not_added;
  std::vector<std::string> unrecognised;
  int64_t bytes = 0;  // received in this run
  int64_t elapsed_ms = 0;
  int exit_code = 0;
};

// Counts the parts; with `downloaded`, a part that never ended failed.
RunSummary summarise_parts(const std::vector<PartView>& parts, bool downloaded);

// "5 parts: 3 完成, 1 已存在, 1 失败; 37.0 KB downloaded in 2.3s", then one
// line per failed part: "[4/5] 失败 标题 part: why". Nothing for a run that
// added nothing.
std::vector<std::string> summary_lines(const RunSummary& summary);
std::string failure_line(const PartView& part, int count);

}  // namespace pelmora
