/*
 * Gives the program one font and one icon. The font family is picked once from the installed
 * families. Every font the windows ask for starts from the application's font and takes that
 * family, a pixel size and boldness. The icon is drawn in code: a rounded square with a white play
 * triangle.
 */
#include "ui/qt/window_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <string>
#include <vector>

#include "ui/qt/qt_poster.h"
#include "ui/ui_font.h"

namespace pelmora {

QString program_font_family() {
  // Evaluated on the first call and kept for the rest of the process, so a font installed later is
  // not seen.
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
  // An empty choice keeps the application font's own families.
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
  constexpr int kSize = 128;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x23, 0xad, 0xe5));
  painter.drawRoundedRect(QRectF(4, 4, kSize - 8, kSize - 8), 28, 28);
  // A play mark: the program fills a video library.
  QPainterPath play;
  // The points (48,34), (98,64) and (48,94) put the triangle's tip on row 64, the middle of the
  // 128-pixel square.
  play.moveTo(48, 34);
  play.lineTo(98, 64);
  play.lineTo(48, 94);
  play.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(play);
  // The painter has to be ended before the pixmap is turned into an icon.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace pelmora
