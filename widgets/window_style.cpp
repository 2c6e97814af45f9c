/*
 * Chooses the program's font family from the installed fonts, builds fonts of a given pixel size
 * from it, and loads the icon at six sizes from Qt resources.
 */
#include "widgets/window_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <string>
#include <vector>

#include "widgets/qt_poster.h"
#include "ui/ui_font.h"

namespace pelmora {

QString program_font_family() {
  // The family is chosen once, on the first call, from the families installed at that time. Later
  // calls return that first choice.
  static const QString family = [] {
    std::vector<std::string> installed;
    for (const QString& name : QFontDatabase::families()) installed.push_back(to_text(name));
    return to_qstring(choose_font_family(installed));
  }();
  return family;
}

QFont program_font(int pixel_size, bool bold) {
  QFont font = QApplication::font();
  QString family = program_font_family();
  // When no family was chosen, the application font's own family is kept.
  if (!family.isEmpty())
    font.setFamilies({family});
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

void apply_program_font() {
  QApplication::setFont(program_font(12));
}

QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/pelmora-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace pelmora
