// Keeping the running transfers in sight on the download list. RunningRows
// knows which rows are transferring ("开始下载", "正在下载") from the list's
// changes; ListFollow decides, after each refresh of the view, whether the
// view moves: it never moves for rows being added, and it moves to the first
// running row only when no running row is on screen any more and either the
// user asked to follow ("跟随下载") or the view showed running rows before,
// so a view the user scrolled elsewhere stays where it was left.
//
// Plain bookkeeping with no lock: one owner, on the UI thread.
#pragma once

#include <set>
#include <vector>

#include "ui/download_list.h"

namespace pelmora {

class RunningRows {
 public:
  // Reads the status cell of each of `rows` again.
  void update(const DownloadList& list, const std::vector<int>& rows);
  void clear() { rows_.clear(); }

  bool empty() const { return rows_.empty(); }
  int count() const { return static_cast<int>(rows_.size()); }
  // The first running row; -1 when none runs.
  int first() const { return rows_.empty() ? -1 : *rows_.begin(); }
  // Whether a running row lies in [first, last].
  bool any_within(int first, int last) const;

 private:
  std::set<int> rows_;
};

class ListFollow {
 public:
  // The view shows rows `first_visible` to `last_visible` (-1 for none).
  // Returns the row to bring to the top of the view, or -1 to stay.
  int step(const RunningRows& running, int first_visible, int last_visible, bool follow_asked);

 private:
  bool watching_ = false;  // the view showed running rows at the last step
  int last_first_visible_ = -1;
};

}  // namespace pelmora
