/*
 * Presents a DownloadList as a Qt table model and pulls its changes in batches. A QTimer calls
 * drain(false) at each interval, and refresh() calls drain(true). Each drain takes the list's
 * accumulated changes, then either resets the model when the list was cleared, or inserts new rows
 * and signals dataChanged for changed rows already shown. Inserts are held back to one per
 * kInsertBatchMs unless insert_now is set. Cells are read from the list on demand by row and
 * column.
 */
#include "widgets/download_table_model.h"

#include <QBrush>

#include "app/download_fraction.h"
#include "widgets/qt_poster.h"

namespace pelmora {

namespace {

// Beyond this many separate runs one signal over their whole span is cheaper
// for the view than many small ones.
constexpr std::size_t kMaxChangedRuns = 32;

}  // namespace

DownloadTableModel::DownloadTableModel(DownloadList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  // Timer drains may hold new rows back; only refresh() inserts them at once.
  connect(&timer_, &QTimer::timeout, this, [this] { drain(false); });
}

void DownloadTableModel::set_fonts(const QFont& header, const QFont& cells) {
  header_font_ = header;
  cell_font_ = cells;
}

void DownloadTableModel::start_refreshing(int interval_ms) {
  timer_.start(interval_ms);
}

void DownloadTableModel::refresh() {
  drain(true);
}

void DownloadTableModel::drain(bool insert_now) {
  DownloadList::Changes changes = list_.take_changes();
  // Nothing was cleared or changed and the count is the same, so no signal is sent.
  if (!changes.cleared && changes.rows.empty() && changes.row_count == rows_)
    return;
  if (changes.cleared)
    running_.clear();
  running_.update(list_, changes.rows);
  if (changes.cleared) {
    beginResetModel();
    rows_ = changes.row_count;
    endResetModel();
  } else {
    // Rows held back are read whole when they are inserted.
    if (changes.row_count > rows_ &&
        (insert_now || !last_insert_.isValid() || last_insert_.elapsed() >= kInsertBatchMs)) {
      beginInsertRows(QModelIndex(), rows_, changes.row_count - 1);
      rows_ = changes.row_count;
      endInsertRows();
      last_insert_.start();
    }
    // Changed rows at or past rows_ are not shown yet and are skipped.
    signal_changed_rows(changes.rows);
  }
  emit refreshed();
}

// Expects rows in ascending order: it stops at the first row not yet shown and merges only
// neighbours. For example, {2, 3, 4, 7} gives the runs (2,4) and (7,7).
void DownloadTableModel::signal_changed_rows(const std::vector<int>& rows) {
  std::vector<std::pair<int, int>> runs;
  for (int row : rows) {
    if (row >= rows_)
      break;
    if (!runs.empty() && runs.back().second + 1 == row)
      runs.back().second = row;
    else
      runs.emplace_back(row, row);
  }
  if (runs.empty())
    return;
  // More runs than the limit become one span from the first changed row to the last.
  if (runs.size() > kMaxChangedRuns)
    runs = {{runs.front().first, runs.back().second}};
  for (const auto& [first, last] : runs)
    emit dataChanged(index(first, 0), index(last, kDownloadColumnCount - 1),
                     {Qt::DisplayRole, Qt::ToolTipRole, kProgressRole});
}

int DownloadTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int DownloadTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDownloadColumnCount;
}

QVariant DownloadTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return to_qstring(list_.get_cell(index.row(), index.column()));
    case Qt::ToolTipRole: {
      // The hover tip shows the whole cell, the task text of column 0 too.
      std::string text = list_.get_cell(index.row(), index.column());
      return text.empty() ? QVariant() : QVariant(to_qstring(text));
    }
    case Qt::FontRole:
      return cell_font_;
    // Only the downloaded column has a fraction, derived from the downloaded and size cell texts.
    // It is empty when download_fraction gives none.
    case kProgressRole: {
      if (index.column() != kColumnDownloaded)
        return {};
      const std::optional<double> fraction = download_fraction(
          list_.get_cell(index.row(), kColumnDownloaded), list_.get_cell(index.row(), kColumnSize));
      return fraction ? QVariant(*fraction) : QVariant();
    }
    case Qt::TextAlignmentRole:
      // Title and part are left-aligned; every other column is centred.
      return index.column() == kColumnTitle || index.column() == kColumnPart
                 ? static_cast<int>(Qt::AlignLeft) | static_cast<int>(Qt::AlignVCenter)
                 : static_cast<int>(Qt::AlignCenter);
    default:
      return {};
  }
}

QVariant DownloadTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and sections outside the columns fall back to the base class.
  if (orientation != Qt::Horizontal || section < 0 || section >= kDownloadColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (role) {
    case Qt::DisplayRole:
      return to_qstring(kDownloadColumnTitles[static_cast<std::size_t>(section)]);
    case Qt::FontRole:
      return header_font_;
    case Qt::ForegroundRole:
      return QBrush(Qt::black);
    default:
      return {};
  }
}

}  // namespace pelmora
