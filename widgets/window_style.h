// The program's fonts and icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

namespace pelmora {

// The family the window is drawn with: 微软雅黑 where installed, else an
// installed CJK family; empty when there is none (Qt's default then).
QString program_font_family();

// The family at `pixel_size`, bold or not.
QFont program_font(int pixel_size, bool bold = false);

// Makes the program font the application's default (12 pixels).
void apply_program_font();

// The program icon (packaging/icons, 16 to 256 pixels), also shown in the
// notification area.
QIcon program_icon();

}  // namespace pelmora
