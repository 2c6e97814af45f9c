// The icon in the desktop's notification area. A left press asks for the
// window, the context menu offers "退出程序". One object per process,
// constructed at program start; the window adds the icon at start-up and
// removes it when the program ends. Where the desktop has no notification
// area the icon is never shown and add_icon() says so. UI thread only.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace pelmora {

inline constexpr int kTrayTipLimit = 127;

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon();
  ~TrayIcon() override;

  // Whether this desktop has a notification area.
  static bool available();

  // Shows the icon with the tip (cut to kTrayTipLimit characters). False
  // when the desktop has no notification area.
  bool add_icon(const QIcon& icon, const QString& tip);
  void remove_icon();
  bool shown() const;
  QString tip() const;
  // The context menu with the single item "退出程序".
  QMenu* menu() const { return menu_.get(); }

 signals:
  void left_pressed();
  void exit_chosen();

 private:
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon icon_;
};

}  // namespace pelmora
