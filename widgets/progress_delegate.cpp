/*
 * Paints a download-list cell as a progress bar when the model gives a fraction under
 * kProgressRole, and as an ordinary cell otherwise. The row background is drawn first with its
 * text removed, then a style progress bar inset in the cell carries the cell's display text.
 */
#include "widgets/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include "widgets/download_table_model.h"

namespace pelmora {

namespace {

// The bar leaves this much of the row free around it, so rows stay apart.
constexpr int kBarMarginX = 4;
constexpr int kBarMarginY = 8;
constexpr int kBarSteps = 1000;

}  // namespace

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QVariant fraction = index.data(kProgressRole);
  if (!fraction.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The row's own background (selection, hover) first, without the text.
  item.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

  QStyleOptionProgressBar bar;
  bar.state = option.state | QStyle::State_Horizontal;
  bar.direction = option.direction;
  bar.palette = option.palette;
  bar.rect = option.rect.adjusted(kBarMarginX, kBarMarginY, -kBarMarginX, -kBarMarginY);
  bar.minimum = 0;
  bar.maximum = kBarSteps;
  // The fraction is mapped onto 0..1000 with rounding: 0.4567 gives 456.7 + 0.5 = 457.2, truncated
  // to 457, so the bar moves in tenths of a percent.
  bar.progress = static_cast<int>(fraction.toDouble() * kBarSteps + 0.5);
  bar.text = index.data(Qt::DisplayRole).toString();
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.fontMetrics = QFontMetrics(item.font);
  // The painter's font is changed for the bar text and then restored, so later cells start from
  // the state they were given.
  painter->save();
  painter->setFont(item.font);
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
  painter->restore();
}

}  // namespace pelmora
