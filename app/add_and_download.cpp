#include "app/add_and_download.h"

#include <string_view>

#include "app/add_links.h"
#include "app/progress_display.h"
#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "service/link_classifier.h"

namespace pelmora {

namespace {

bool all_recognised(AppContext& ctx, const AddAndDownloadOptions& options) {
  bool recognised = true;
  for (const std::string& link : options.links) {
    if (classify_link(link, ctx.hosts).kind == LinkKind::Unrecognised) {
      std::fprintf(options.err, "%s %s\n", std::string(kUnrecognisedLinkStatus).c_str(),
                   link.c_str());
      recognised = false;
    }
  }
  return recognised;
}

// Ticks until nothing waits and nothing runs; false when tasks wait that the
// thread limit lets none of start.
bool download_all(AppContext& ctx, const AddAndDownloadOptions& options) {
  ProgressDisplayOptions display_options;
  int columns = 0;
  const bool terminal = stream_is_terminal(options.out, columns);
  display_options.terminal = options.terminal.value_or(terminal);
  display_options.columns = display_options.terminal ? columns : 0;
  display_options.plain_interval_ms = options.plain_interval_ms;
  ProgressDisplay display(options.out, display_options);

  bool finished = false;
  {
    DownloadEngine engine(task_board(ctx), options.engine);
    DispatcherOptions dispatcher_options;
    dispatcher_options.period_ms = options.tick_ms;
    Dispatcher dispatcher(dispatcher_inputs(ctx), engine, dispatcher_options);
    finished =
        dispatcher.run_until_idle([&] { display.refresh(ctx.download_list); }, options.refresh_ms);
  }  // the engine waits for its task threads here
  display.finish(ctx.download_list);
  return finished;
}

bool row_ended_well(const DownloadList& list, int row) {
  const std::string status = list.get_cell(row, kColumnStatus);
  return status == kStatusDone || status == kStatusExists;
}

}  // namespace

int add_and_download(AppContext& ctx, const AddAndDownloadOptions& options) {
  // Every link is checked first, so a typo adds nothing at all.
  if (!all_recognised(ctx, options))
    return kAddExitUnrecognised;

  const AddLinksOutcome outcome = add_links(ctx, options.links);
  for (const AddFailure& failure : outcome.failures) {
    std::fprintf(options.err, "add: %s: %s\n", failure.what.c_str(), failure.error_text.c_str());
  }
  std::fflush(options.err);

  bool stalled = false;
  if (options.download && outcome.rows_added > 0)
    stalled = !download_all(ctx, options);

  const DownloadList& list = ctx.download_list;
  bool all_ended_well = true;
  for (int row = 0; row < list.row_count(); ++row) {
    std::fprintf(options.out, "%s\n", download_row_line(list, row).c_str());
    all_ended_well = all_ended_well && row_ended_well(list, row);
  }
  std::fprintf(options.out, "%s\n", ctx.status_line.status_title().c_str());
  std::fflush(options.out);

  if (outcome.rows_added == 0) {
    std::fputs("add: nothing was added\n", options.err);
    return kAddExitFailed;
  }
  if (stalled) {
    std::fputs("add: the thread limit (编辑框_最大线程) lets no download start\n", options.err);
    return kAddExitFailed;
  }
  // What was added is downloaded, but a run that left something out says so.
  if (!outcome.failures.empty()) {
    std::string what;
    for (const AddFailure& failure : outcome.failures)
      what += (what.empty() ? "" : ", ") + failure.what;
    std::fprintf(options.err, "add: not added: %s\n", what.c_str());
    return kAddExitFailed;
  }
  if (options.download && !all_ended_well)
    return kAddExitFailed;
  return kAddExitOk;
}

}  // namespace pelmora
