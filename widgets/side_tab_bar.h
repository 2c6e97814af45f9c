// A tab bar for tabs on the left edge whose captions read horizontally, as
// the main window's page captions do (Qt turns West captions on their side).
#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace pelmora {

class SideTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit SideTabBar(QSize tab_size, QWidget* parent = nullptr);

 protected:
  QSize tabSizeHint(int index) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize tab_size_;
};

// A tab widget with its captions on the left edge, reading horizontally.
class SideTabWidget : public QTabWidget {
  Q_OBJECT

 public:
  explicit SideTabWidget(QSize tab_size, QWidget* parent = nullptr);
};

}  // namespace pelmora
