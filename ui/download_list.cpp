/*
 * Keeps the download rows behind one mutex, so worker writes and the view's take_changes() never
 * interleave. Every cell write goes through store(), which skips unchanged text and records a row
 * in changed_rows_ only the first time it changes, with dirty_ as a per-row flag. take_changes()
 * hands that list and the cleared, appended and scroll flags to the view and resets them.
 * clear_rows() raises generation_, and set_cell_if() compares it so a write meant for an earlier
 * list is dropped.
 */
#include "ui/download_list.h"

#include <algorithm>

namespace pelmora {

int DownloadList::append_row() {
  return append_row_with_generation().index;
}

DownloadList::AppendedRow DownloadList::append_row_with_generation() {
  std::lock_guard lock(mutex_);
  int index = static_cast<int>(rows_.size());
  rows_.emplace_back();
  // dirty_ stays as long as rows_, since store() indexes it by row.
  dirty_.push_back(false);
  appended_ = true;
  // Each append overwrites the target, so after appending rows 3 and 4 before a take the view
  // scrolls to 4 only.
  scroll_to_ = index;
  return {index, generation_};
}

void DownloadList::set_cell(int row, int column, std::string text) {
  std::lock_guard lock(mutex_);
  if (exists(row, column))
    store(row, column, std::move(text));
}

bool DownloadList::set_cell_if(std::uint64_t generation, int row, int column, std::string text) {
  std::lock_guard lock(mutex_);
  if (generation != generation_ || !exists(row, column))
    return false;
  store(row, column, std::move(text));
  return true;
}

std::string DownloadList::get_cell(int row, int column) const {
  std::lock_guard lock(mutex_);
  return exists(row, column) ? rows_[row][column] : std::string();
}

int DownloadList::row_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

void DownloadList::clear_rows() {
  std::lock_guard lock(mutex_);
  rows_.clear();
  dirty_.clear();
  changed_rows_.clear();
  ++generation_;
  cleared_ = true;
  appended_ = false;
  scroll_to_ = -1;
}

std::uint64_t DownloadList::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

DownloadList::Changes DownloadList::take_changes() {
  Changes changes;
  {
    std::lock_guard lock(mutex_);
    changes.cleared = cleared_;
    changes.appended = appended_;
    changes.row_count = static_cast<int>(rows_.size());
    changes.rows.swap(changed_rows_);
    changes.scroll_to = scroll_to_;
    // Only the taken rows lose their flag; a later write to one of them queues it again.
    for (int row : changes.rows) dirty_[row] = false;
    cleared_ = false;
    appended_ = false;
    scroll_to_ = -1;
  }
  // Sorted outside the lock; changed_rows_ holds rows in the order they were first written.
  std::sort(changes.rows.begin(), changes.rows.end());
  return changes;
}

bool DownloadList::exists(int row, int column) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 &&
         column < kDownloadColumnCount;
}

void DownloadList::store(int row, int column, std::string text) {
  std::string& cell = rows_[row][column];
  // Unchanged text leaves the row unflagged, so rewriting the same speed or status each tick costs
  // the view nothing.
  if (cell == text)
    return;  // nothing for the view to repaint
  cell = std::move(text);
  if (!dirty_[row]) {
    dirty_[row] = true;
    changed_rows_.push_back(row);
  }
}

}  // namespace pelmora
