#include "app/list_follow.h"

#include <string>

#include "download/progress_cells.h"

namespace pelmora {

void RunningRows::update(const DownloadList& list, const std::vector<int>& rows) {
  for (int row : rows) {
    const std::string status = list.get_cell(row, kColumnStatus);
    if (status == kStatusStarted || status == kStatusRunning)
      rows_.insert(row);
    else
      rows_.erase(row);
  }
}

bool RunningRows::any_within(int first, int last) const {
  if (first < 0 || last < first)
    return false;
  const auto it = rows_.lower_bound(first);
  return it != rows_.end() && *it <= last;
}

int ListFollow::step(const RunningRows& running, int first_visible, int last_visible,
                     bool follow_asked) {
  // A view moved since the last step was moved by the user: it follows again
  // only when asked to or when it shows running rows itself. Between one
  // transfer's end and the next one's start nothing runs; an unmoved view
  // keeps following then.
  if (first_visible != last_first_visible_)
    watching_ = false;
  last_first_visible_ = first_visible;
  if (running.empty())
    return -1;
  if (running.any_within(first_visible, last_visible)) {
    watching_ = true;
    return -1;
  }
  if (!follow_asked && !watching_)
    return -1;
  watching_ = true;
  last_first_visible_ = running.first();
  return running.first();
}

}  // namespace pelmora
