/*
 * Wraps a QSystemTrayIcon with a context menu holding one exit item. Left clicks and double clicks
 * are forwarded as left_pressed.
 */
#include "widgets/tray_icon.h"

#include "app/window_lifecycle.h"
#include "widgets/qt_poster.h"

namespace pelmora {

// The menu has no parent and the icon does not take it over, so menu_ owns it.
TrayIcon::TrayIcon() : menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(to_qstring(kTrayMenuName));
  QAction* exit = menu_->addAction(to_qstring(kExitItem));
  connect(exit, &QAction::triggered, this, &TrayIcon::exit_chosen);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // The context menu opens by itself on a right press.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
      emit left_pressed();
  });
}

TrayIcon::~TrayIcon() {
  icon_.hide();
}

bool TrayIcon::available() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

// The icon, the tip and the menu are set even when there is no notification area, so tip() still
// returns the shortened tip. For example, a 200-character tip keeps its first 127 characters.
bool TrayIcon::add_icon(const QIcon& icon, const QString& tip) {
  icon_.setIcon(icon);
  icon_.setToolTip(tip.left(kTrayTipLimit));
  icon_.setContextMenu(menu_.get());
  if (!available())
    return false;
  icon_.show();
  return true;
}

void TrayIcon::remove_icon() {
  icon_.hide();
}

bool TrayIcon::shown() const {
  return icon_.isVisible();
}

QString TrayIcon::tip() const {
  return icon_.toolTip();
}

}  // namespace pelmora
