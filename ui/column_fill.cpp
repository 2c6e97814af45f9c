/*
 * Keeps the column widths of a list whose two filler columns absorb whatever room the other
 * columns leave, splitting it by a share taken from their own widths. fit() records the room and
 * refills both fillers; drag() sets one column, lets its right-hand neighbour give or take the
 * difference, then refills only the fillers it did not touch and renews the share when a filler
 * moved. set_kept_widths() and kept_widths() carry the widths that are not fixed from one run to
 * the next, and fit() must follow set_kept_widths().
 */
#include "ui/column_fill.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelmora {

ColumnFill::ColumnFill(std::vector<int> widths, int first_filler, int second_filler,
                       std::vector<int> fixed_columns, int least_width)
    : widths_(std::move(widths)),
      first_filler_(first_filler),
      second_filler_(second_filler),
      fixed_(std::move(fixed_columns)),
      least_(least_width) {
  // The starting widths set the fillers' share; room_ stays 0 until fit(), so refill does nothing
  // before then.
  keep_share();
}

bool ColumnFill::is_fixed(int column) const {
  return std::find(fixed_.begin(), fixed_.end(), column) != fixed_.end();
}

bool ColumnFill::is_filler(int column) const {
  return column == first_filler_ || column == second_filler_;
}

void ColumnFill::keep_share() {
  const int a = widths_[static_cast<std::size_t>(first_filler_)];
  const int b = widths_[static_cast<std::size_t>(second_filler_)];
  // When both fillers are 0 wide, the share stays as it was (0.5 at first) instead of dividing by
  // zero.
  if (a + b > 0)
    share_ = static_cast<double>(a) / (a + b);
}

bool ColumnFill::set_kept_widths(const std::vector<int>& kept) {
  std::vector<int> columns;
  for (int column = 0; column < static_cast<int>(widths_.size()); ++column) {
    if (!is_fixed(column))
      columns.push_back(column);
  }
  if (kept.size() != columns.size())
    return false;
  for (std::size_t i = 0; i < columns.size(); ++i)
    widths_[static_cast<std::size_t>(columns[i])] = std::max(kept[i], least_);
  keep_share();
  return true;
}

std::vector<int> ColumnFill::kept_widths() const {
  std::vector<int> kept;
  for (int column = 0; column < static_cast<int>(widths_.size()); ++column) {
    if (!is_fixed(column))
      kept.push_back(widths_[static_cast<std::size_t>(column)]);
  }
  return kept;
}

void ColumnFill::fit(int room) {
  room_ = room;
  refill(-1, -1);
}

void ColumnFill::refill(int busy_a, int busy_b) {
  if (room_ <= 0)
    return;
  int& a = widths_[static_cast<std::size_t>(first_filler_)];
  int& b = widths_[static_cast<std::size_t>(second_filler_)];
  const bool a_free = first_filler_ != busy_a && first_filler_ != busy_b;
  const bool b_free = second_filler_ != busy_a && second_filler_ != busy_b;
  const int all = std::accumulate(widths_.begin(), widths_.end(), 0);
  if (a_free && b_free) {
    // Example: widths {100,200,300,50} with fillers 1 and 2, least 20 and room 700: the others
    // take 150, the fillers share 550 at 200/500 = 0.4, so a = 220 and b = 330. The floor of twice
    // the least width keeps both fillers at least least_ wide even when the room is too small.
    const int room = std::max(2 * least_, room_ - (all - a - b));
    const int first = static_cast<int>(std::lround(room * share_));
    a = std::clamp(first, least_, room - least_);
    b = room - a;
  } else if (a_free) {
    // A single free filler takes the room minus every other column, the busy filler included.
    a = std::max(least_, room_ - (all - a));
  } else if (b_free) {
    b = std::max(least_, room_ - (all - b));
  }
}

bool ColumnFill::drag(int column, int width) {
  const int count = static_cast<int>(widths_.size());
  if (column < 0 || column >= count || is_fixed(column))
    return false;
  int& dragged = widths_[static_cast<std::size_t>(column)];
  width = std::max(width, least_);
  const int delta = width - dragged;
  // The last column, or one followed by a fixed column, has no neighbour (-1), so its whole change
  // goes to the fillers.
  const int neighbour = column + 1 < count && !is_fixed(column + 1) ? column + 1 : -1;
  dragged = width;
  if (neighbour >= 0) {
    int& next = widths_[static_cast<std::size_t>(neighbour)];
    // Shrinking the dragged column widens its neighbour by as much; widening
    // it takes from the neighbour down to the least width, the rest from the
    // fillers.
    next -= std::min(delta, std::max(0, next - least_));
  }
  // Example: widening by 50 a column whose neighbour is 30 over the least width takes 30 from the
  // neighbour, and the free fillers give up the other 20.
  refill(column, neighbour);
  if (is_filler(column) || is_filler(neighbour))
    keep_share();
  return true;
}

}  // namespace pelmora
