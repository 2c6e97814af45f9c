/*
 * Builds each progress line from ProgressFields. fit_progress_line tries the layouts from fullest
 * to barest until the name keeps its minimum columns. transfer_fields fills the fields from one
 * part. total_fields fills them from run_totals, which sums ended, running and waiting parts and
 * estimates the lengths that are unknown. started_line and ended_line write the lasting lines that
 * plain and errors-only modes print.
 */
#include "app/progress_lines.h"

#include <algorithm>

#include "app/progress_texts.h"
#include "download/progress_cells.h"
#include "web/display_width.h"

namespace pelmora {

namespace {

// Below this the name would say nothing: the numbers give way first.
constexpr int kMinNameColumns = 12;
// Wide enough for most texts of their fields ("999.9 KB/999.9 KB",
// "999.9 KB/s", "59m59s"), so that the lines' numbers, and the layout the
// width allows, stay in place as the numbers change.
constexpr int kSizesColumns = 17;
constexpr int kSpeedColumns = 10;
constexpr int kTimeLeftColumns = 6;

// The bar takes what the name leaves, between these.
constexpr int kWidestBar = 22;
constexpr int kNarrowestBar = 10;

struct Layout {
  bool bar = true;
  bool sizes = true;
  bool speed = true;
  bool time_left = true;
};

// The layouts are tried in this order, each dropping one more field; the last keeps only the name
// and the percentage.
constexpr Layout kLayouts[] = {
    {true, true, true, true},    {false, true, true, true},    {false, false, true, true},
    {false, false, false, true}, {false, false, false, false},
};

// Text that is already as wide as `columns`, or wider, is returned unchanged and never cut.
std::string align_right(const std::string& text, int columns) {
  const int width = display_width(text);
  return width >= columns ? text
                          : std::string(static_cast<std::size_t>(columns - width), ' ') + text;
}

// The numbers after the name; `bar` columns of bar, or none.
std::string tail_of(const ProgressFields& fields, const Layout& layout, int bar) {
  // When each field fits its column, the full tail with a 10-column bar is 2 + 11 + 4 + 19 + 12 +
  // 12 = 60 columns.
  std::string tail = "  ";
  if (layout.bar)
    tail += progress_bar(fields.fraction, bar) + " ";
  tail += format_percent(fields.fraction);
  if (layout.sizes)
    tail += "  " + align_right(fields.sizes, kSizesColumns);
  if (layout.speed)
    tail += "  " + align_right(fields.speed, kSpeedColumns);
  if (layout.time_left)
    tail += "  ETA " + pad_to_width(fields.time_left, kTimeLeftColumns);
  return tail;
}

// An unknown total (zero or less) shows only the bytes in hand; `estimated` puts "~" before the
// total.
std::string sizes_text(int64_t downloaded, int64_t total, bool estimated = false) {
  if (total <= 0)
    return format_bytes(downloaded);
  return format_bytes(downloaded) + "/" + (estimated ? "~" : "") + format_bytes(total);
}

std::string transfer_time_left(int64_t downloaded, int64_t total, double speed) {
  return format_duration(total > 0 ? time_left_ms(total - downloaded, speed) : -1);
}

// A part that ended with an empty status is labelled as failed.
std::string status_label(const PartView& part) {
  return part.status.empty() ? std::string(kStatusFailed) : printable_text(part.status);
}

}  // namespace

// For example, with lead 6 and name_columns 20, a width of 100 gives spare 100 - 6 - 20 - 60 = 14,
// clamped to 12, so the bar is 22 and the tail is 72; room is 22 and the name gets 20. A width of
// 79 keeps the bar at 10, and room 13 cuts the name to 13.
std::string fit_progress_line(const ProgressFields& fields, int columns, int name_columns) {
  const int lead_columns = display_width(fields.lead);
  name_columns = std::max(name_columns, 0);
  // The minimum is capped by the name column, so short names never force fields out; a name column
  // of 0 makes the minimum 0.
  const int least = std::min(name_columns, kMinNameColumns);
  for (const Layout& layout : kLayouts) {
    int bar = kNarrowestBar;
    if (layout.bar) {
      // A wider bar only where the whole name fits beside it.
      const int spare = columns - lead_columns - name_columns -
                        display_width(tail_of(fields, layout, kNarrowestBar));
      bar += std::clamp(spare, 0, kWidestBar - kNarrowestBar);
    }
    const std::string tail = tail_of(fields, layout, bar);
    const int room = columns - lead_columns - display_width(tail);
    if (room < least)
      continue;
    const int name_width = std::min(room, name_columns);
    // The name is cut, then padded to exactly name_width, so the tails of lines shown together
    // start in the same column.
    return fields.lead + pad_to_width(fit_to_width(fields.name, name_width), name_width) + tail;
  }
  // When not even the bare percentage fits, only the lead and name are shown, cut to the width.
  return cut_to_width(fields.lead + fields.name, columns);
}

std::string part_lead(int number, int count) {
  const std::string digits = std::to_string(number);
  const std::size_t wide = std::to_string(count).size();
  // part_lead(3, 12) gives "[ 3/12] ": the number is padded with spaces to the digits of the
  // count.
  return "[" + std::string(wide > digits.size() ? wide - digits.size() : 0, ' ') + digits + "/" +
         std::to_string(count) + "] ";
}

ProgressFields transfer_fields(const PartView& part, int count) {
  const TransferNumbers& transfer = part.transfer;
  ProgressFields fields;
  fields.lead = part_lead(part.number, count);
  fields.name = printable_text(part_name(part));
  // With an unknown total, fraction stays -1, which shows as " --%" and an empty bar.
  if (transfer.total > 0)
    fields.fraction =
        static_cast<double>(transfer.downloaded) / static_cast<double>(transfer.total);
  fields.sizes = sizes_text(transfer.downloaded, transfer.total);
  fields.speed = format_speed(transfer.speed);
  fields.time_left = transfer_time_left(transfer.downloaded, transfer.total, transfer.speed);
  return fields;
}

RunTotals run_totals(const std::vector<PartView>& parts) {
  RunTotals totals;
  totals.parts = static_cast<int>(parts.size());
  int64_t sized_bytes = 0;  // the lengths known, for the estimate of the others
  int sized_parts = 0;
  int unknown_parts = 0;
  for (const PartView& part : parts) {
    const TransferNumbers& transfer = part.transfer;
    if (part.size > 0) {
      sized_bytes += part.size;
      ++sized_parts;
    }
    // An ended part adds the same amount to downloaded and to total, so it counts as complete. A
    // failed part adds only what arrived, and `continue` keeps its size from being added again.
    if (part.stage == PartStage::kEnded) {
      ++totals.ended;
      // What ended counts with what it has: a failed part holds the total back no longer.
      const int64_t in_hand =
          part_ended_well(part) ? std::max(part.size, transfer.downloaded) : transfer.downloaded;
      totals.downloaded += in_hand;
      totals.total += in_hand;
      continue;
    }
    if (part.stage == PartStage::kRunning) {
      ++totals.running;
      totals.speed += transfer.speed;
      totals.downloaded += transfer.downloaded;
    }
    // Running and waiting parts add their known length; a part without one is counted for the
    // estimate.
    if (part.size > 0)
      totals.total += part.size;
    else
      ++unknown_parts;
  }
  if (unknown_parts > 0 && sized_parts > 0) {
    // sized_bytes includes ended parts. For example, known lengths of 100 and 300 bytes with 2
    // unknown parts add 200 * 2 = 400 bytes.
    totals.total += sized_bytes / sized_parts * unknown_parts;
    totals.estimated = true;
  } else if (unknown_parts > 0) {
    // When no length is known at all, the total drops to 0, so only the bytes in hand show and the
    // percentage and time left are unknown.
    totals.total = 0;
  }
  return totals;
}

ProgressFields total_fields(const RunTotals& totals) {
  ProgressFields fields;
  // The total line has no lead; its name carries the count of parts ended of all parts.
  fields.name =
      "Total " + std::to_string(totals.ended) + "/" + std::to_string(totals.parts) + " done";
  if (totals.total > 0)
    fields.fraction = static_cast<double>(totals.downloaded) / static_cast<double>(totals.total);
  fields.sizes = sizes_text(totals.downloaded, totals.total, totals.estimated);
  fields.speed = format_speed(totals.speed);
  fields.time_left = transfer_time_left(totals.downloaded, totals.total, totals.speed);
  return fields;
}

std::string started_line(const PartView& part, int count) {
  const TransferNumbers& transfer = part.transfer;
  std::string line =
      part_lead(part.number, count) + kStatusStarted + " " + printable_text(part_name(part));
  // The length and the resume point are each shown only when positive.
  if (transfer.start_total > 0)
    line += "  " + format_bytes(transfer.start_total);
  if (transfer.start_downloaded > 0)
    line += ", resuming at " + format_bytes(transfer.start_downloaded);
  return line;
}

std::string ended_line(const PartView& part, int count) {
  const TransferNumbers& transfer = part.transfer;
  std::string line =
      part_lead(part.number, count) + status_label(part) + " " + printable_text(part_name(part));
  // A started transfer shows bytes and elapsed time: what it holds if it ended well,
  // downloaded/total if not. A part that never started shows only its known size.
  if (transfer.started) {
    line += "  " + (part_ended_well(part) ? format_bytes(std::max(part.size, transfer.downloaded))
                                          : sizes_text(transfer.downloaded, transfer.total));
    line += " in " + format_duration(transfer.elapsed_ms);
  } else if (part.size > 0) {
    line += "  " + format_bytes(part.size);
  }
  if (!part.error.empty())
    line += ": " + printable_text(part.error);
  return line;
}

}  // namespace pelmora
