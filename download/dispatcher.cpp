#include "download/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>
#include <utility>

#include "download/episode_tracks.h"
#include "download/existing_episode.h"
#include "download/media_probe.h"
#include "download/progress_cells.h"
#include "library/episode_streams_nfo.h"
#include "library/library_layout.h"
#include "service/fetch_play_streams.h"
#include "web/json_doc.h"
#include "web/text_helpers.h"

namespace pelmora {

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

Dispatcher::Dispatcher(DispatcherInputs inputs, DownloadEngine& engine, DispatcherOptions options)
    : in_(std::move(inputs)), engine_(engine), options_(std::move(options)) {}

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
          fill_free_slots();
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

int Dispatcher::fill_free_slots(const std::function<void()>& between) {
  std::lock_guard tick(tick_mutex_);
  int started = 0;
  // Deferred tasks go back to the end of the queue: bounding the turns by
  // the tasks that waited keeps them from being taken again in this call.
  const int waiting = in_.board.queue.item_count();
  for (int turn = 0; turn < waiting; ++turn) {
    const TickAction action = take_task();
    if (action == TickAction::kNothingTaken)
      break;
    if (action == TickAction::kStarted)
      ++started;
    if (between)
      between();
  }
  show_counts();
  return started;
}

TickAction Dispatcher::take_task() {
  TakenTask task;
  {
    std::lock_guard lock(in_.board.lock);
    // Task threads count from their start, not from their first report, so a
    // transfer still setting up keeps the next tick from exceeding the limit.
    const int running =
        std::max(engine_.active_count(), engine_.running_downloads()) + engine_.reserved_slots();
    if (running >= thread_limit() || in_.board.queue.item_count() <= 0)
      return TickAction::kNothingTaken;
    if (!in_.board.queue.pop_text(task.text))
      return TickAction::kNothingTaken;
    if (!read_task_fields(task.text, task.fields))
      return TickAction::kDropped;
    DownloadList& list = in_.board.list;
    // Generation first: a clear after this read makes every later write miss.
    task.generation = list.generation();
    task.row = list.get_cell(task.fields.row, kColumnTask) == task.text ? task.fields.row : -1;
    task.requeued = task.row >= 0 && list.get_cell(task.row, kColumnStatus) == kStatusRequeued;
    // "重新下载" of a row whose transfer still runs: that transfer goes on.
    if (engine_.row_active(task.row, task.generation)) {
      list.set_cell_if(task.generation, task.row, kColumnStatus, kStatusFailed);
      return TickAction::kRefused;
    }
    // The slot is held while the address is looked up without the lock.
    engine_.reserve_slot();
  }
  const TickAction action = dispatch(task);
  std::lock_guard lock(in_.board.lock);
  engine_.release_slot();
  return action;
}

namespace {

// An empty .part claimed for nothing goes again; one with bytes of an
// interrupted transfer stays for the next attempt to resume.
void release_unused(PartFile& part) {
  if (part.size() == 0 && !part.record())
    part.discard();
}

// After a join, on the task's thread: the episode's nfo and row say what was
// downloaded. The board outlives every task; the dispatcher may not.
void record_joined(TaskBoard board, const std::string& task_text, std::uint64_t generation, int row,
                   const StreamChoice& choice, const std::string& episode_path) {
  EpisodeStreams streams;
  streams.description = choice.description();
  const MediaInfo joined = probe_media(episode_path);
  for (const MediaStream& stream : joined.streams) {
    if (stream.kind == StreamKind::kVideo && streams.video_codec.empty()) {
      streams.video_codec = stream.codec;
      streams.width = stream.width;
      streams.height = stream.height;
    } else if (stream.kind == StreamKind::kAudio && streams.audio_codec.empty()) {
      streams.audio_codec = stream.codec;
    }
  }
  write_stream_details(EpisodeFiles::of_file(episode_path).nfo(), streams);

  std::lock_guard lock(board.lock);
  DownloadList& list = board.list;
  list.set_cell_if(generation, row, kColumnQuality, streams.description);
  // Matroska: the task's path follows the file, for "播放视频" and the next run.
  TaskFields fields;
  if (read_task_fields(task_text, fields) && episode_path != fields.video_path &&
      list.get_cell(row, kColumnTask) == task_text) {
    JsonDoc record;
    if (record.parse(task_text)) {
      record.set_text("视频路径", episode_path);
      list.set_cell_if(generation, row, kColumnTask, record.to_text());
    }
  }
}

}  // namespace

TickAction Dispatcher::dispatch(const TakenTask& task) {
  DownloadList& list = in_.board.list;
  std::unique_ptr<PartFile> claimed;
  int claim_error = 0;
  // A part that cannot even be opened is left to the transfer, which
  // reports why on its row.
  if (!task.fields.video_path.empty() &&
      PartFile::claim(task.fields.video_path, claimed, claim_error) == PartFile::Claim::kBusy) {
    std::lock_guard lock(in_.board.lock);
    in_.board.queue.push_text(task.text, true);
    return TickAction::kDeferred;
  }
  const std::shared_ptr<PartFile> part = std::move(claimed);

  ServiceSession& session = *in_.session();
  const DownloadSettings settings = in_.settings();
  const int ceiling = parse_quality_ceiling(settings.quality_ceiling).value_or(kNoCeiling);
  const CodecOrder order = parse_codec_order(settings.codec_order).value_or(kDefaultCodecOrder);
  const PlayStreamsResult streams = fetch_play_streams(session, session.options().hosts,
                                                       task.fields.aid, task.fields.cid, ceiling);
  const StreamChoice choice =
      streams.ok() ? choose_streams(streams.streams, ceiling, order) : StreamChoice{};
  if (choice.empty()) {
    // No address: the row stays as it was and nothing starts.
    if (part)
      release_unused(*part);
    return TickAction::kRefused;
  }
  if (!choice.single_file && !task.fields.video_path.empty())
    return dispatch_tracks(task, part, choice, order, session.referer());
  const std::string& address = choice.video_urls.front();
  // Download hosts want the browser and the video site as the page the file
  // is watched on, for the probes as for the transfer.
  RemoteLengthOptions probe = options_.head;
  probe.referer = session.referer();
  probe.user_agent = session.options().user_agent;
  if (already_downloaded(address, task.fields.video_path, probe)) {
    // The video is whole: whatever an earlier attempt left is of no use.
    if (part)
      part->discard();
    std::lock_guard lock(in_.board.lock);
    list.set_cell_if(task.generation, task.row, kColumnStatus, kStatusExists);
    return TickAction::kAlreadyDownloaded;
  }
  DownloadRequest request;
  request.address = address;
  request.video_path = task.fields.video_path;
  request.referer = probe.referer;
  request.user_agent = probe.user_agent;
  request.part = part;
  request.row = task.row;
  request.generation = task.generation;
  std::lock_guard lock(in_.board.lock);
  if (engine_.start_download(std::move(request)) != ActiveTasks::kStarted) {
    list.set_cell_if(task.generation, task.row, kColumnStatus, kStatusFailed);
    if (part && part.use_count() == 1)
      release_unused(*part);
    return TickAction::kRefused;
  }
  return TickAction::kStarted;
}

TickAction Dispatcher::dispatch_tracks(const TakenTask& task, const std::shared_ptr<PartFile>& part,
                                       const StreamChoice& choice, const CodecOrder& order,
                                       const std::string& referer) {
  DownloadList& list = in_.board.list;
  const EpisodeFiles episode = EpisodeFiles::of_file(task.fields.video_path);
  const ExistingEpisode existing = find_existing_episode(episode);
  if (!existing.path.empty()) {
    const bool as_good = existing.choice && at_least_as_good(*existing.choice, choice, order);
    // A lower-quality episode stays until "重新下载" asks for the better one;
    // the old file stays until the new one is complete.
    if (as_good || !task.requeued) {
      if (part)
        release_unused(*part);
      std::lock_guard lock(in_.board.lock);
      list.set_cell_if(task.generation, task.row, kColumnStatus,
                       as_good ? kStatusExists : kStatusExistsLower);
      if (!existing.description.empty())
        list.set_cell_if(task.generation, task.row, kColumnQuality, existing.description);
      return TickAction::kAlreadyDownloaded;
    }
  }
  auto tracks = std::make_shared<EpisodeTracks>();
  tracks->video.addresses = choice.video_urls;
  tracks->video.path = episode.video_track();
  tracks->audio.addresses = choice.audio_urls;
  tracks->audio.path = episode.audio_track();
  tracks->episode = episode;
  tracks->record = choice.record();
  tracks->on_joined = [board = in_.board, text = task.text, generation = task.generation,
                       row = task.row, choice](const std::string& episode_path) {
    record_joined(board, text, generation, row, choice, episode_path);
  };
  DownloadRequest request;
  request.video_path = task.fields.video_path;
  request.referer = referer;
  request.user_agent = in_.session()->options().user_agent;
  request.part = part;
  request.row = task.row;
  request.generation = task.generation;
  request.tracks = std::move(tracks);
  std::lock_guard lock(in_.board.lock);
  if (engine_.start_download(std::move(request)) != ActiveTasks::kStarted) {
    list.set_cell_if(task.generation, task.row, kColumnStatus, kStatusFailed);
    if (part && part.use_count() == 1)
      release_unused(*part);
    return TickAction::kRefused;
  }
  return TickAction::kStarted;
}

void Dispatcher::show_counts() {
  const int running = std::max(engine_.active_count(), engine_.running_downloads());
  const int waiting = in_.board.queue.item_count();
  const bool busy = running != 0 || waiting != 0;
  if (running != 0) {
    in_.status_line.show_status(running_status_text(running, waiting));
  } else if (was_busy_ && !busy) {
    // Everything that ran or waited has ended: nothing is left to say.
    in_.status_line.show_status({});
  } else if (!busy && in_.status_line.status_title().starts_with(
                          std::string(kProgramTitle) + " - " + std::string(kRunningStatusPrefix))) {
    in_.status_line.show_status({});
  }
  was_busy_ = busy;
}

int Dispatcher::thread_limit() const {
  return in_.settings().max_threads;
}

bool Dispatcher::run_until_idle(const std::function<void()>& refresh, int refresh_ms,
                                const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(std::max(options_.period_ms, 1));
  const auto pause = std::chrono::milliseconds(std::max(refresh_ms, 1));
  const auto idle = [this] {
    if (!engine_.idle())
      return false;
    // The last transfer may have ended after the last tick's count.
    std::lock_guard tick(tick_mutex_);
    show_counts();
    return true;
  };
  const auto stopped = [&stop] { return stop && stop(); };
  for (;;) {
    if (stopped())
      return true;
    fill_free_slots(refresh);
    if (refresh)
      refresh();
    if (idle())
      return true;
    if (engine_.active_count() == 0 && thread_limit() <= 0)
      return false;
    const auto next_tick = Clock::now() + period;
    while (Clock::now() < next_tick) {
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, next_tick - Clock::now()));
      if (refresh)
        refresh();
      if (stopped() || idle())
        return true;
    }
  }
}

}  // namespace pelmora
