/*
 * Both functions keep the list and the queue in step by making every row and queue change under
 * the list lock.
 */
#include "download/task_board.h"

#include <mutex>

#include "download/progress_cells.h"

namespace pelmora {

int queue_row(TaskBoard board, const RowCells& cells,
              const std::function<std::string(int row)>& task_for_row) {
  std::lock_guard lock(board.lock);
  const int row = board.list.append_row();
  // task_for_row runs under the list lock and is given the new row's index.
  const std::string task = task_for_row(row);
  board.queue.push_text(task, true);
  board.list.set_cell(row, kColumnTask, task);
  board.list.set_cell(row, kColumnNumber, std::to_string(row + 1));
  board.list.set_cell(row, kColumnTitle, cells.title);
  board.list.set_cell(row, kColumnPart, cells.part);
  board.list.set_cell(row, kColumnQuality, cells.quality);
  return row;
}

bool requeue_task(TaskBoard board, int row) {
  std::lock_guard lock(board.lock);
  const std::string task = board.list.get_cell(row, kColumnTask);
  if (task.empty() || board.list.get_cell(row, kColumnStatus) == kStatusRequeued)
    return false;
  // The status is set before push_text, so it reads kStatusRequeued even when the queue refuses a
  // duplicate and false is returned.
  board.list.set_cell(row, kColumnStatus, kStatusRequeued);
  return board.queue.push_text(task, true);
}

}  // namespace pelmora
