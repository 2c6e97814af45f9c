/*
 * Joins the download list's rows from first_row_ on with the transfer numbers of the watch and
 * keeps them as one RunPicture. Each poll() clears the changes, appends newly listed rows,
 * re-reads every row's cells and numbers, and moves each part from waiting through running to
 * ended, recording each step as a change. reported_ runs in step with picture_.parts and holds the
 * byte count at which each part last reported progress.
 */
#include "app/run_progress.h"

#include <filesystem>
#include <system_error>

#include "download/dispatcher.h"
#include "download/progress_cells.h"

namespace pelmora {

std::string part_name(const PartView& part) {
  if (part.title.empty() || part.part.empty())
    return part.title + part.part;
  return part.title + " " + part.part;
}

bool part_ended_well(const PartView& part) {
  return part.status == kStatusDone || part.status == kStatusExists;
}

RunProgress::RunProgress(const DownloadList& list, int first_row)
    : list_(list), first_row_(first_row) {}

void RunProgress::read_row(int row, PartView& part) {
  part.number = row - first_row_ + 1;
  part.title = list_.get_cell(row, kColumnTitle);
  part.part = list_.get_cell(row, kColumnPart);
  part.quality = list_.get_cell(row, kColumnQuality);
  part.status = list_.get_cell(row, kColumnStatus);
  // The path is parsed only until it is first found; after that the task cell is not read again.
  if (part.path.empty()) {
    TaskFields fields;
    if (read_task_fields(list_.get_cell(row, kColumnTask), fields))
      part.path = fields.video_path;
  }
}

const RunPicture& RunProgress::poll() {
  RunPicture& picture = picture_;
  picture.changes.clear();
  const std::map<int, TransferNumbers> numbers = watch_.numbers();
  const int count = list_.row_count() - first_row_;
  for (int index = 0; index < count; ++index) {
    const int row = first_row_ + index;
    // A row seen for the first time is appended, so its kListed change comes before any other
    // change of that row in the same poll.
    if (index == static_cast<int>(picture.parts.size())) {
      picture.parts.emplace_back();
      reported_.push_back(0);
      picture.changes.push_back({PartChangeKind::kListed, index});
    }
    PartView& part = picture.parts[index];
    read_row(row, part);
    const auto found = numbers.find(row);
    if (found != numbers.end())
      part.transfer = found->second;
    const TransferNumbers& transfer = part.transfer;
    if (transfer.total > 0)
      part.size = transfer.total;
    // An ended part still has its cells and numbers refreshed above, but produces no further
    // change.
    if (part.stage == PartStage::kEnded)
      continue;

    if (found == numbers.end()) {
      // No transfer: the dispatcher decided the row by itself.
      if (part.status != kStatusExists && part.status != kStatusFailed)
        continue;
      if (part.status == kStatusExists) {
        std::error_code error;
        // The size comes from the file on disk; a file that cannot be measured counts as 0.
        const std::uintmax_t bytes = std::filesystem::file_size(part.path, error);
        part.size = error ? 0 : static_cast<int64_t>(bytes);
      } else {
        part.error = "the download could not start";
      }
      part.stage = PartStage::kEnded;
      picture.changes.push_back({PartChangeKind::kEnded, index});
      continue;
    }
    // Seeding reported_ at the current count means kProgressed needs new bytes after the start; a
    // transfer that started and ended between two polls gives kStarted and then kEnded in the same
    // poll.
    if (part.stage == PartStage::kWaiting && transfer.started) {
      part.stage = PartStage::kRunning;
      reported_[index] = transfer.downloaded;
      picture.changes.push_back({PartChangeKind::kStarted, index});
    }
    if (transfer.ended) {
      part.error = transfer.error;
      part.stage = PartStage::kEnded;
      picture.changes.push_back({PartChangeKind::kEnded, index});
    } else if (part.stage == PartStage::kRunning && transfer.downloaded != reported_[index]) {
      reported_[index] = transfer.downloaded;
      picture.changes.push_back({PartChangeKind::kProgressed, index});
    }
  }
  return picture;
}

}  // namespace pelmora
