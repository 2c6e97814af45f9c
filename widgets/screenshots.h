// Pictures of the window's pages, for the documentation and for checking
// the layout on a machine without a screen (QT_QPA_PLATFORM=offscreen).
#pragma once

#include <QString>
#include <QStringList>

namespace pelmora {

class MainWindow;

// Renders every page (the first three main pages, and each page of the settings
// tabs) to PNG files in `folder`, created when missing, and returns the
// files written. The pages shown before are selected again at the end.
QStringList save_page_screenshots(MainWindow& window, const QString& folder);

}  // namespace pelmora
