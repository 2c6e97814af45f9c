#include "download/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "download/progress_cells.h"
#include "service/play_address.h"
#include "ui/control_names.h"
#include "web/json_doc.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

// The decimal number at the start of a box's text; 0 when it starts otherwise.
int leading_integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

bool read_task_fields(std::string_view task_text, TaskFields& fields) {
  JsonDoc record;
  if (!record.parse(task_text) || record.type_of("") != 4)
    return false;
  // Ids may be texts or numbers; their JSON form without quotes is the digits.
  fields.aid = strip_quotes(record.get_json("aid"));
  fields.cid = strip_quotes(record.get_json("cid"));
  fields.video_path = record.get_text("视频路径");
  const double row = record.get_number("任务ID");
  fields.row = row >= 0 && row < std::numeric_limits<int>::max() ? static_cast<int>(row) : -1;
  return true;
}

std::string running_status_text(int running, int waiting) {
  return std::string(kRunningStatusPrefix) + std::to_string(running) +
         "  剩余任务:" + std::to_string(waiting);
}

Dispatcher::Dispatcher(AppContext& ctx, DownloadEngine& engine, DispatcherOptions options)
    : ctx_(ctx), engine_(engine), options_(std::move(options)) {}

Dispatcher::~Dispatcher() {
  stop();
}

bool Dispatcher::start() {
  RepeatingTimerOptions timer_options;
  timer_options.period_ms = options_.period_ms;
  timer_options.initial_delay_ms = options_.period_ms;
  return timer_.start_timer(
      [this] {
        try {
          dispatcher_tick();
        } catch (...) {
          // The next tick tries again.
        }
      },
      timer_options);
}

void Dispatcher::stop() {
  timer_.stop_timer();
}

TickAction Dispatcher::dispatcher_tick() {
  std::lock_guard tick(tick_mutex_);
  const TickAction action = take_task();
  show_counts();
  return action;
}

TickAction Dispatcher::take_task() {
  std::lock_guard lock(ctx_.list_lock);
  // Task threads count from their start, not from their first report, so a
  // transfer still setting up keeps the next tick from exceeding the limit.
  const int running = std::max(engine_.active_count(), engine_.running_downloads());
  if (running >= thread_limit() || ctx_.task_queue.item_count() <= 0)
    return TickAction::kNothingTaken;
  std::string task_text;
  if (!ctx_.task_queue.pop_text(task_text))
    return TickAction::kNothingTaken;
  return dispatch(task_text);
}

TickAction Dispatcher::dispatch(const std::string& task_text) {
  TaskFields fields;
  if (!read_task_fields(task_text, fields))
    return TickAction::kDropped;
  DownloadList& list = ctx_.download_list;
  // Generation first: a clear after this read makes every later write miss.
  const std::uint64_t generation = list.generation();
  const int row = list.get_cell(fields.row, kColumnTask) == task_text ? fields.row : -1;

  ServiceSession& session = *current_session(ctx_);
  const std::string address = download_address(session, fields);
  // Download hosts want the video site as the page the file is watched on.
  const std::string referer = session.referer();
  RemoteLengthOptions probe = options_.head;
  probe.referer = referer;
  if (already_downloaded(address, fields.video_path, probe)) {
    list.set_cell_if(generation, row, kColumnStatus, kStatusExists);
    return TickAction::kAlreadyDownloaded;
  }
  DownloadRequest request;
  request.address = address;
  request.video_path = fields.video_path;
  request.referer = referer;
  request.row = row;
  request.generation = generation;
  if (engine_.start_download(std::move(request)) != ActiveTasks::kStarted) {
    list.set_cell_if(generation, row, kColumnStatus, kStatusFailed);
    return TickAction::kRefused;
  }
  return TickAction::kStarted;
}

std::string Dispatcher::download_address(ServiceSession& session, const TaskFields& fields) const {
  return fetch_play_address(session, session.options().hosts, fields.aid, fields.cid);
}

void Dispatcher::show_counts() {
  const int running = engine_.running_downloads();
  const int waiting = ctx_.task_queue.item_count();
  if (running != 0) {
    ctx_.status_line.show_status(running_status_text(running, waiting));
    return;
  }
  // Only the counts go away; any other message stays until replaced.
  const std::string counts_title =
      std::string(kProgramTitle) + " - " + std::string(kRunningStatusPrefix);
  if (!ctx_.status_line.status_title().starts_with(counts_title))
    return;
  if (waiting == 0 && engine_.active_count() == 0)
    ctx_.status_line.show_status({});
}

int Dispatcher::thread_limit() const {
  return leading_integer(ctx_.form.text(ctl::kMaxThreads));
}

bool Dispatcher::run_until_idle(const std::function<void()>& refresh, int refresh_ms) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(std::max(options_.period_ms, 1));
  const auto pause = std::chrono::milliseconds(std::max(refresh_ms, 1));
  for (;;) {
    dispatcher_tick();
    if (refresh)
      refresh();
    if (engine_.idle())
      return true;
    if (engine_.active_count() == 0 && thread_limit() <= 0)
      return false;
    const auto next_tick = Clock::now() + period;
    while (Clock::now() < next_tick) {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, next_tick - Clock::now()));
      if (refresh)
        refresh();
      if (engine_.idle())
        return true;
    }
  }
}

bool Dispatcher::clipboard_step(const ClipboardMonitor::ReadClipboard& read_clipboard,
                                const ClipboardMonitor::StartParse& start_parse) {
  return clipboard_.step(ctx_.form, read_clipboard, start_parse);
}

}  // namespace pelmora
