/*
 * Keeps tabs on the left edge but draws each caption upright, as a top tab would draw it. Every
 * tab gets one fixed size, and SideTabWidget installs this bar in place of the default one.
 */
#include "widgets/side_tab_bar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

namespace pelmora {

SideTabBar::SideTabBar(QSize tab_size, QWidget* parent) : QTabBar(parent), tab_size_(tab_size) {
  setShape(QTabBar::RoundedWest);
  setExpanding(false);
}

// Each index gets the same size whatever its caption, so captions of different lengths still give
// a column of equal tabs.
QSize SideTabBar::tabSizeHint(int) const {
  return tab_size_;
}

void SideTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // The shape is drawn with the West option first, and only after that is the shape switched for
    // the label.
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    // The caption as on a tab on top: upright, centred in the same rectangle.
    option.shape = QTabBar::RoundedNorth;
    painter.drawControl(QStyle::CE_TabBarTabLabel, option);
  }
}

SideTabWidget::SideTabWidget(QSize tab_size, QWidget* parent) : QTabWidget(parent) {
  setTabBar(new SideTabBar(tab_size, this));
  setTabPosition(QTabWidget::West);
}

}  // namespace pelmora
