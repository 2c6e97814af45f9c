/*
 * Saves PNG screenshots of the first three main tabs and the first five settings tabs into a
 * folder, switching tabs one by one and returning the paths written. It relies on the tab order
 * that build_pages and build_settings_page create, with the settings page at main index 3. On any
 * failure it stops and returns the partial list.
 */
#include "widgets/screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "ui/control_names.h"
#include "widgets/main_window.h"
#include "widgets/qt_poster.h"

namespace pelmora {

namespace {

bool save_page(MainWindow& window, const QDir& dir, const QString& file, QStringList& written) {
  // Pending events are processed first, so the newly chosen tab is laid out and painted before
  // grab() renders the window.
  QCoreApplication::processEvents();
  QString path = dir.filePath(file);
  if (!window.grab().save(path, "PNG"))
    return false;
  written << path;
  return true;
}

}  // namespace

QStringList save_page_screenshots(MainWindow& window, const QString& folder) {
  QStringList written;
  QDir dir(folder);
  if (!dir.mkpath(QStringLiteral(".")))
    return written;
  QTabWidget* main_tabs = window.main_tabs();
  auto* settings_tabs = window.findChild<QTabWidget*>(to_qstring(ctl::kSettingsTabs));
  if (main_tabs == nullptr || settings_tabs == nullptr)
    return written;
  const int main_page = main_tabs->currentIndex();
  const int settings_page = settings_tabs->currentIndex();

  const char* main_files[] = {"parse.png", "downloads.png", "subscriptions.png"};
  for (int page = 0; page < 3; ++page) {
    main_tabs->setCurrentIndex(page);
    if (!save_page(window, dir, QString::fromLatin1(main_files[page]), written))
      return written;
  }
  const char* settings_files[] = {"settings-download.png", "settings-danmaku.png",
                                  "settings-emby.png", "settings-help.png", "settings-about.png"};
  main_tabs->setCurrentIndex(3);
  // The count check and the bound of 5 keep the index inside both the tab widget and
  // settings_files; the sixth settings tab is not captured.
  for (int page = 0; page < settings_tabs->count() && page < 5; ++page) {
    settings_tabs->setCurrentIndex(page);
    if (!save_page(window, dir, QString::fromLatin1(settings_files[page]), written))
      return written;
  }
  // After a full run, the tabs the user had open are selected again.
  settings_tabs->setCurrentIndex(settings_page);
  main_tabs->setCurrentIndex(main_page);
  return written;
}

}  // namespace pelmora
