#include "widgets/list_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include "ui/download_list.h"

namespace pelmora {

ListColumns::ListColumns(QTableView* view)
    : QObject(view),
      view_(view),
      viewport_(view->viewport()),
      fill_(std::vector<int>(kDownloadColumnWidths.begin(), kDownloadColumnWidths.end()),
            kColumnTitle, kColumnPart, {kColumnTask}, kLeastColumnWidth) {
  QHeaderView* header = view_->horizontalHeader();
  // The task column is one pixel wide: the least size must allow it.
  header->setMinimumSectionSize(1);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(kColumnTask, QHeaderView::Fixed);
  apply();
  connect(header, &QHeaderView::sectionResized, this,
          [this](int column, int, int new_width) { section_resized(column, new_width); });
  viewport_->installEventFilter(this);
}

void ListColumns::restore(const std::vector<int>& widths) {
  if (fill_.set_kept_widths(widths))
    fit();
}

bool ListColumns::eventFilter(QObject* watched, QEvent* event) {
  // Compared by address only: the view may be half destroyed when its
  // viewport's last events arrive.
  if (watched == viewport_ && event->type() == QEvent::Resize)
    fit();
  return QObject::eventFilter(watched, event);
}

void ListColumns::section_resized(int column, int new_width) {
  // Our own resizes come back through the same signal.
  if (applying_)
    return;
  fill_.drag(column, new_width);
  apply();
}

void ListColumns::fit() {
  fill_.fit(view_->viewport()->width());
  apply();
}

void ListColumns::apply() {
  QHeaderView* header = view_->horizontalHeader();
  applying_ = true;
  const std::vector<int>& widths = fill_.widths();
  for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
    const int width = widths[static_cast<std::size_t>(column)];
    if (header->sectionSize(column) != width)
      header->resizeSection(column, width);
  }
  applying_ = false;
}

}  // namespace pelmora
