/*
 * Implements the Platform calls with Qt's clipboard, folder dialog and desktop services; a missing
 * clipboard or an empty argument makes a call do nothing or return an empty string.
 */
#include "widgets/qt_platform.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include "widgets/qt_poster.h"

namespace pelmora {

std::string QtPlatform::clipboard_text() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard == nullptr ? std::string() : to_text(clipboard->text());
}

void QtPlatform::set_clipboard_text(std::string_view text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(to_qstring(text));
}

std::string QtPlatform::pick_folder(std::string_view title, std::string_view start_folder) {
  QString caption = to_qstring(title.empty() ? kDefaultPickFolderTitle : title);
  QString start = to_qstring(start_folder);
  // A start folder that does not exist is dropped, and the dialog then chooses its own starting
  // place.
  if (!start.isEmpty() && !QDir(start).exists())
    start.clear();
  QString folder =
      QFileDialog::getExistingDirectory(owner_.data(), caption, start, QFileDialog::ShowDirsOnly);
  // A cancelled dialog returns an empty string; a chosen folder comes back with the platform's
  // native separators.
  return folder.isEmpty() ? std::string() : to_text(QDir::toNativeSeparators(folder));
}

void QtPlatform::open_with_shell(std::string_view path) {
  if (!path.empty())
    QDesktopServices::openUrl(QUrl::fromLocalFile(to_qstring(path)));
}

void QtPlatform::open_url(std::string_view address) {
  if (!address.empty())
    QDesktopServices::openUrl(QUrl::fromUserInput(to_qstring(address)));
}

}  // namespace pelmora
