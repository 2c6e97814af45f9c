// The table model over the DownloadList. The list is written from many
// threads; this model only reads it on the UI thread. A short timer drains the
// list's changes and signals just what changed: appended rows as inserted
// rows (at most every kInsertBatchMs while rows keep coming: each insertion
// repaints the whole view, even when the rows land below it), changed rows as
// runs of dataChanged, a clear as a reset. Cells are read on demand, so only
// the visible rows cost anything. It also keeps which rows are transferring,
// from the same changes, for the view to follow them.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include "app/list_follow.h"
#include "ui/download_list.h"

namespace pelmora {

// The 下载 cell's progress as a fraction from 0 to 1 (a double), or no value
// when the row's size is not known.
inline constexpr int kProgressRole = Qt::UserRole + 1;

// How long appended rows wait for more before the timer inserts them.
inline constexpr int kInsertBatchMs = 500;

class DownloadTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DownloadTableModel(DownloadList& list, QObject* parent = nullptr);

  void set_fonts(const QFont& header, const QFont& cells);
  // Starts draining every `interval_ms`.
  void start_refreshing(int interval_ms);
  // Drains the list's changes now, appended rows included.
  void refresh();
  const RunningRows& running_rows() const { return running_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  // A refresh found changes and passed them on.
  void refreshed();

 private:
  void drain(bool insert_now);
  void signal_changed_rows(const std::vector<int>& rows);

  DownloadList& list_;
  int rows_ = 0;  // the count the view knows
  RunningRows running_;
  QElapsedTimer last_insert_;
  QTimer timer_;
  QFont header_font_;
  QFont cell_font_;
};

}  // namespace pelmora
