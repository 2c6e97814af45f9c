// Draws the download list's 下载 cell as a progress bar with the cell's text
// (the megabytes downloaded) on it; a row whose size is not known yet shows
// the plain text. The fraction comes from the model's kProgressRole. UI
// thread only, like every delegate.
#pragma once

#include <QStyledItemDelegate>

namespace pelmora {

class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace pelmora
