// Lays out the download list's columns through a ColumnFill: 标题 and part
// take the room the other columns leave whenever the view's inside width
// changes, a column the user drags (or double-clicks to fit its contents)
// trades width with its neighbour, and the hidden task column keeps its one
// pixel. Widths kept from an earlier run come back through restore(). Create
// on the UI thread after the view has its model; it lives as the view's child.
#pragma once

#include <QObject>
#include <vector>

#include "ui/column_fill.h"

class QTableView;

namespace pelmora {

// No column the user resizes gets narrower than this.
inline constexpr int kLeastColumnWidth = 30;

class ListColumns : public QObject {
  Q_OBJECT

 public:
  explicit ListColumns(QTableView* view);

  // The visible columns' widths, left to right, for the settings file.
  std::vector<int> kept_widths() const { return fill_.kept_widths(); }
  // Widths from kept_widths() of an earlier run; a list that does not fit
  // the columns is ignored.
  void restore(const std::vector<int>& widths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void section_resized(int column, int new_width);
  void fit();
  void apply();

  QTableView* view_;
  QObject* viewport_;
  ColumnFill fill_;
  bool applying_ = false;
};

}  // namespace pelmora
