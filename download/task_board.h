// The download list's rows and the queue of their tasks, with the list lock
// that keeps a row together with its queued task. The process-wide objects
// own all three; the add procedures, the dispatcher and the list menu reach
// them through this. Any thread; the functions take the list lock themselves,
// so the caller holds none.
#pragma once

#include <functional>
#include <string>

#include "download/list_lock.h"
#include "download/task_queue.h"
#include "ui/download_list.h"

namespace pelmora {

struct TaskBoard {
  ListLock& lock;
  DownloadList& list;
  TaskQueue& queue;
};

// The visible cells of a new row.
struct RowCells {
  std::string title;
  std::string part;
  std::string quality;
};

// Appends a row with these cells and its number, queues the task text that
// `task_for_row` makes for the row's index (duplicate check on) and keeps
// that text in cell 0, all under the list lock. The row's index.
int queue_row(TaskBoard board, const RowCells& cells,
              const std::function<std::string(int row)>& task_for_row);

// The list menu's "重新下载": sets the row's status to "重新下载" and queues
// the row's task text again (duplicate check on), under the list lock. Does
// nothing when the status already reads "重新下载" or the row holds no task.
// True when the task was queued.
bool requeue_task(TaskBoard board, int row);

}  // namespace pelmora
