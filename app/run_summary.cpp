/*
 * Turns the parts of an add run into counts and text. summarise_parts sorts each part by its
 * status cell and stage, totals the bytes this run received, and keeps a copy of every failed part
 * with a reason filled in. summary_lines then formats the headline and one line per failure.
 */
#include "app/run_summary.h"

#include <algorithm>

#include "app/progress_lines.h"
#include "app/progress_texts.h"
#include "download/progress_cells.h"
#include "web/display_width.h"

namespace pelmora {

RunSummary summarise_parts(const std::vector<PartView>& parts, bool downloaded) {
  RunSummary summary;
  summary.downloaded = downloaded;
  summary.parts = static_cast<int>(parts.size());
  for (const PartView& part : parts) {
    const TransferNumbers& transfer = part.transfer;
    // Only bytes received in this run count, clamped at 0: with 100 bytes at start and 350 now,
    // 250 are added.
    if (transfer.started)
      summary.bytes += std::max<int64_t>(transfer.downloaded - transfer.start_downloaded, 0);
    if (part.status == kStatusDone) {
      ++summary.done;
    } else if (part.status == kStatusExists) {
      ++summary.exists;
    } else if (!downloaded && part.stage == PartStage::kWaiting) {
      ++summary.queued;
    } else {
      ++summary.failed;
      PartView failure = part;
      if (failure.error.empty())
        failure.error = part.stage == PartStage::kWaiting ? "not started" : "did not end";
      summary.failures.push_back(std::move(failure));
    }
  }
  return summary;
}

std::string failure_line(const PartView& part, int count) {
  // A failure with an empty status cell is shown as kStatusFailed.
  const std::string status = part.status.empty() ? kStatusFailed : part.status;
  return part_lead(part.number, count) + printable_text(status) + " " +
         printable_text(part_name(part)) + ": " + printable_text(part.error);
}

std::vector<std::string> summary_lines(const RunSummary& summary) {
  if (summary.parts == 0)
    return {};
  // Gives "1 part" but "2 parts".
  std::string headline = std::to_string(summary.parts) + (summary.parts == 1 ? " part" : " parts");
  if (!summary.downloaded) {
    headline += " added, not downloaded";
  } else {
    headline += ": " + std::to_string(summary.done) + " " + kStatusDone + ", " +
                std::to_string(summary.exists) + " " + kStatusExists + ", " +
                std::to_string(summary.failed) + " " + kStatusFailed + "; " +
                format_bytes(summary.bytes) + " downloaded in " +
                format_duration(summary.elapsed_ms);
  }
  if (!summary.not_added.empty())
    headline += "; " + std::to_string(summary.not_added.size()) + " not added";
  std::vector<std::string> lines = {headline};
  for (const PartView& part : summary.failures) lines.push_back(failure_line(part, summary.parts));
  return lines;
}

}  // namespace pelmora
