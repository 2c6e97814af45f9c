// The widths of a list's columns when two of them (the fillers: the download
// list's 标题 and part) take the room the others leave. The fillers share that
// room in a kept proportion, so a wider window gives the extra width to the
// titles and a narrower one takes it from them, never below the least width.
//
// A column the user drags pushes against its right-hand neighbour, as a
// splitter does: the neighbour gives or takes the difference, and what it
// cannot give (down to the least width) comes from the fillers; the last
// column has no neighbour and trades with the fillers alone. When even the
// fillers are at their least width, the columns are wider than the room and
// the view scrolls sideways. Fixed columns (the hidden task column) never
// change.
//
// Plain bookkeeping with no lock: one owner, on the UI thread.
#pragma once

#include <vector>

namespace pelmora {

class ColumnFill {
 public:
  // `widths` for every column; `first_filler` < `second_filler`.
  ColumnFill(std::vector<int> widths, int first_filler, int second_filler,
             std::vector<int> fixed_columns, int least_width);

  const std::vector<int>& widths() const { return widths_; }
  int room() const { return room_; }

  // Widths kept from an earlier run for every column that is not fixed, in
  // column order. A list of another length is ignored (false); a width under
  // the least width is raised to it. The fillers' share follows the kept
  // widths. Call fit() after it.
  bool set_kept_widths(const std::vector<int>& kept);
  // The widths of the columns that are not fixed, in column order, for
  // set_kept_widths in a later run.
  std::vector<int> kept_widths() const;

  // The room (the view's inside width) became `room`: the fillers take what
  // the other columns leave.
  void fit(int room);

  // The user dragged the right edge of `column` to make it `width` wide.
  // False when the column may not change (fixed, or no such column).
  bool drag(int column, int width);

 private:
  bool is_fixed(int column) const;
  bool is_filler(int column) const;
  // The fillers not in `busy` take the room the other columns leave.
  void refill(int busy_a, int busy_b);
  void keep_share();

  std::vector<int> widths_;
  int first_filler_;
  int second_filler_;
  std::vector<int> fixed_;
  int least_;
  int room_ = 0;
  double share_ = 0.5;  // the first filler's part of the fillers' room
};

}  // namespace pelmora
