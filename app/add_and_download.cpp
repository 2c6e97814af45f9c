/*
 * Runs one command-line add: every link is classified, then add_links runs each procedure, then
 * the dispatcher and engine download until idle. RunProgress turns the download list into
 * pictures, and every output in a shared list shows, finishes and summarises them in the same
 * order. The exit code comes from the add outcome, the stall flag and the final row statuses.
 * Messages about failures are written after the summary.
 */
#include "app/add_and_download.h"

#include <chrono>
#include <memory>
#include <string_view>

#include "app/add_links.h"
#include "app/json_progress.h"
#include "app/run_progress.h"
#include "app/run_summary.h"
#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "service/link_classifier.h"

namespace pelmora {

namespace {

using Outputs = std::vector<std::unique_ptr<RunOutput>>;

// Checks every link rather than stopping at the first bad one, so both err and the summary name
// all the unrecognised links.
std::vector<std::string> unrecognised_links(AppContext& ctx, const AddAndDownloadOptions& options) {
  std::vector<std::string> unrecognised;
  for (const std::string& link : options.links) {
    if (classify_link(link, ctx.hosts).kind == LinkKind::Unrecognised) {
      std::fprintf(options.err, "%s %s\n", std::string(kUnrecognisedLinkStatus).c_str(),
                   link.c_str());
      unrecognised.push_back(link);
    }
  }
  return unrecognised;
}

bool out_is_terminal(const AddAndDownloadOptions& options) {
  return options.terminal.value_or(stream_is_terminal(options.out));
}

// In normal mode the display goes to out when out is a terminal and to err otherwise. It is live
// when either stream is a terminal; for example, with out piped and err a terminal it is live on
// err. Quiet and JSON show errors only, on err. JSON puts its JsonProgress first, so that output
// is reached before the display.
Outputs make_outputs(const AddAndDownloadOptions& options) {
  Outputs outputs;
  ProgressDisplayOptions display;
  display.redraw_ms = options.redraw_ms;
  if (options.terminal_size) {
    const TerminalSize size = *options.terminal_size;
    // The fixed size is captured by value. Without it, display.size keeps its default.
    display.size = [size] { return size; };
  }
  std::FILE* stream = options.err;
  if (options.output == AddOutput::kNormal) {
    const bool on_out = out_is_terminal(options);
    stream = on_out ? options.out : options.err;
    const bool live = on_out || options.err_terminal.value_or(stream_is_terminal(options.err));
    display.mode = live ? DisplayMode::kLive : DisplayMode::kPlain;
  } else {
    display.mode = DisplayMode::kErrorsOnly;
  }
  if (options.output == AddOutput::kJson)
    outputs.push_back(
        std::make_unique<JsonProgress>(options.out, options.json_progress_interval_ms));
  outputs.push_back(std::make_unique<ProgressDisplay>(stream, std::move(display)));
  return outputs;
}

void show(Outputs& outputs, const RunPicture& picture) {
  for (auto& output : outputs) output->show(picture);
}

// Ticks until nothing waits and nothing runs; false when tasks wait that the
// thread limit lets none of start.
bool download_all(AppContext& ctx, const AddAndDownloadOptions& options, RunProgress& progress,
                  Outputs& outputs) {
  // A copy is made so that the watch hooks into these options without changing the caller's.
  DownloadEngineOptions engine_options = options.engine;
  progress.watch().watch(engine_options);
  // The engine waits for its task threads on the way out, while the watch
  // they report to is still there.
  DownloadEngine engine(task_board(ctx), engine_options);
  DispatcherOptions dispatcher_options;
  dispatcher_options.period_ms = options.tick_ms;
  // The dispatcher ticks every tick_ms, and progress is polled and shown every refresh_ms.
  Dispatcher dispatcher(dispatcher_inputs(ctx), engine, dispatcher_options);
  return dispatcher.run_until_idle([&] { show(outputs, progress.poll()); }, options.refresh_ms);
}

// The checks run in order. Nothing added, a stall or any add failure fails at once, and a run
// without downloading then succeeds. Otherwise every row in the list must read done or exists,
// including rows that were there before this run. For example, with one "完成" row and one failed
// row the result is kAddExitFailed.
int exit_code(const DownloadList& list, const AddLinksOutcome& outcome, bool download,
              bool stalled) {
  if (outcome.rows_added == 0 || stalled || !outcome.failures.empty())
    return kAddExitFailed;
  if (!download)
    return kAddExitOk;
  for (int row = 0; row < list.row_count(); ++row) {
    const std::string status = list.get_cell(row, kColumnStatus);
    if (status != kStatusDone && status != kStatusExists)
      return kAddExitFailed;
  }
  return kAddExitOk;
}

}  // namespace

int add_and_download(AppContext& ctx, const AddAndDownloadOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  Outputs outputs = make_outputs(options);
  // Stamps the code and the elapsed time into the summary and hands it to every output. It returns
  // the code so that an early exit can return it directly.
  const auto summarise = [&](RunSummary summary, int code) {
    summary.exit_code = code;
    summary.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    for (auto& output : outputs) output->summarise(summary);
    return code;
  };

  // Every link is checked first, so a typo adds nothing at all.
  RunSummary summary;
  summary.unrecognised = unrecognised_links(ctx, options);
  if (!summary.unrecognised.empty())
    return summarise(std::move(summary), kAddExitUnrecognised);

  const DownloadList& list = ctx.download_list;
  // The row count is taken before add_links appends anything.
  RunProgress progress(list, list.row_count());
  const AddLinksOutcome outcome = add_links(ctx, options.links);
  for (const AddFailure& failure : outcome.failures) {
    std::fprintf(options.err, "add: %s: %s\n", failure.what.c_str(), failure.error_text.c_str());
  }
  // Flushed so that the add failures appear before the display starts drawing.
  std::fflush(options.err);

  // One picture is shown even when nothing is downloaded.
  show(outputs, progress.poll());
  bool stalled = false;
  if (options.download && outcome.rows_added > 0)
    stalled = !download_all(ctx, options, progress, outputs);
  // A last poll after the downloads end; it feeds both finish and the summary.
  const RunPicture& picture = progress.poll();
  for (auto& output : outputs) output->finish(picture);

  // On a terminal the table would repeat what the display showed; rows only
  // added were shown nowhere yet.
  if (options.output != AddOutput::kJson && (!out_is_terminal(options) || !options.download)) {
    for (int row = 0; row < list.row_count(); ++row)
      std::fprintf(options.out, "%s\n", download_row_line(list, row).c_str());
    std::fprintf(options.out, "%s\n", ctx.status_line.status_title().c_str());
    std::fflush(options.out);
  }

  const int code = exit_code(list, outcome, options.download, stalled);
  // The summary is rebuilt from the parts. Its unrecognised list is known to be empty at this
  // point.
  summary = summarise_parts(picture.parts, options.download);
  summary.not_added = outcome.failures;
  summarise(std::move(summary), code);

  if (outcome.rows_added == 0) {
    std::fputs("add: nothing was added\n", options.err);
  } else if (stalled) {
    std::fputs("add: the thread limit (编辑框_最大线程) lets no download start\n", options.err);
  } else if (!outcome.failures.empty()) {
    // What was added is downloaded, but a run that left something out says so.
    std::string what;
    for (const AddFailure& failure : outcome.failures)
      what += (what.empty() ? "" : ", ") + failure.what;
    std::fprintf(options.err, "add: not added: %s\n", what.c_str());
  }
  std::fflush(options.err);
  return code;
}

}  // namespace pelmora
