/*
 * Adds one download-list row and runs a single DownloadEngine task for it. RunProgress polls the
 * row to redraw a ProgressDisplay until the engine has no active tasks. Success is read from the
 * row's status cell; the TransferResult captured by on_ended is used only to explain a failure.
 */
#include "app/fetch_file.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "app/progress_display.h"
#include "app/run_progress.h"
#include "download/download_engine.h"
#include "download/progress_cells.h"
#include "download/transfer_result.h"

namespace pelmora {

bool fetch_file(AppContext& ctx, const FetchFileOptions& options) {
  DownloadList& list = ctx.download_list;
  const DownloadList::AppendedRow row = list.append_row_with_generation();
  list.set_cell(row.index, kColumnNumber, std::to_string(row.index + 1));
  list.set_cell(row.index, kColumnTitle, std::filesystem::path(options.path).filename().string());

  std::mutex result_mutex;
  TransferResult result;
  DownloadRequest request;
  request.address = options.address;
  request.video_path = options.path;
  request.row = row.index;
  request.generation = row.generation;
  // The lambda stores the result under the mutex. The captured locals outlive the engine, whose
  // scope closes before they are read.
  request.on_ended = [&result_mutex, &result](const TransferResult& ended) {
    std::lock_guard lock(result_mutex);
    result = ended;
  };

  RunProgress progress(list, row.index);
  ProgressDisplayOptions display_options;
  // Live redraws are used only when out is a terminal; otherwise the display is plain.
  display_options.mode = stream_is_terminal(options.out) ? DisplayMode::kLive : DisplayMode::kPlain;
  ProgressDisplay display(options.out, display_options);
  {
    DownloadEngineOptions engine_options;
    engine_options.transfer = options.transfer;
    // The progress watcher hooks into the engine options before the engine is built from them.
    progress.watch().watch(engine_options);
    DownloadEngine engine(task_board(ctx), engine_options);
    if (engine.start_download(std::move(request)) != ActiveTasks::kStarted) {
      std::fputs("fetch: no thread for the transfer\n", options.err);
      return false;
    }
    // Each wait that times out after refresh_ms leads to one redraw; the loop ends once the task
    // set is empty.
    while (!engine.active_tasks().wait_until_empty(options.refresh_ms))
      display.show(progress.poll());
  }  // the engine waits for its task thread here
  display.finish(progress.poll());

  // A row marked done means success, whatever result holds.
  if (list.get_cell(row.index, kColumnStatus) == kStatusDone)
    return true;
  std::lock_guard lock(result_mutex);
  std::fprintf(options.err, "fetch: %s\n", describe(result).c_str());
  std::fflush(options.err);
  return false;
}

}  // namespace pelmora
