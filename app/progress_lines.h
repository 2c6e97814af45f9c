// The lines of the command line's progress: the live lines of a terminal,
// fitted to its width, and the lasting lines of parts that start and end.
// Pure functions; widths are terminal columns (CJK characters count two).
#pragma once

#include <string>
#include <vector>

#include "app/run_progress.h"

namespace pelmora {

// One live line: a lead kept whole, a name cut to fit, then the numbers.
struct ProgressFields {
  std::string lead;       // "[3/5] "
  std::string name;       // "标题 part"
  double fraction = -1;   // done of the whole; negative: unknown
  std::string sizes;      // "7.4 KB/12.3 KB"
  std::string speed;      // "1.2 MB/s"
  std::string time_left;  // "5s", "--"
};

// At most `columns` wide. The name gets up to `name_columns` (the widest
// name among the lines shown together, so that their numbers line up);
// when the line is narrow the bar shrinks, then the bar, the sizes, the
// speed and the time left go in turn, and the name is cut with "..." but
// keeps a dozen columns while any number can still go.
std::string fit_progress_line(const ProgressFields& fields, int columns, int name_columns);

// "[3/5] " for part 3 of 5, the number padded to the count's digits.
std::string part_lead(int number, int count);
ProgressFields transfer_fields(const PartView& part, int count);

// The whole run: parts ended of all, bytes, speed and time left. Parts not
// started yet count with the mean length of those that did ("~" marks the
// estimate).
struct RunTotals {
  int parts = 0;
  int ended = 0;
  int running = 0;
  int64_t downloaded = 0;  // in hand, of the parts started
  int64_t total = 0;       // known lengths plus the estimate
  bool estimated = false;
  double speed = 0;  // bytes per second, of the running transfers
};
RunTotals run_totals(const std::vector<PartView>& parts);
ProgressFields total_fields(const RunTotals& totals);

// "[1/5] 开始下载 标题 part  12.3 KB".
std::string started_line(const PartView& part, int count);
// "[1/5] 完成 标题 part  12.3 KB in 0.2s", "[2/5] 已存在 …  12.3 KB",
// "[3/5] 失败 …  0 B/12.3 KB in 1.0s: why".
std::string ended_line(const PartView& part, int count);

}  // namespace pelmora
