#include "download/episode_tracks.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>

#include "download/active_tasks.h"
#include "download/completeness_check.h"
#include "download/done_event.h"
#include "download/track_join.h"
#include "download/transfer.h"

namespace pelmora {

namespace {

using Clock = std::chrono::steady_clock;

// The reports of the tracks' transfers as those of one transfer: bytes of the
// tracks already in hand are added to each report, the total is the sum of
// the tracks' lengths, and only the first started and one finished (made
// here) reach the task's callback. Transfers report from the engine's pump
// thread, the task's thread reports the rest: a lock keeps them apart.
class CombinedReports {
 public:
  CombinedReports(const TaskStart& task, std::string path, int64_t total)
      : callback_(task.callback), row_(task.row), path_(std::move(path)), total_(total) {}

  void started() {
    std::lock_guard lock(mutex_);
    start_ = Clock::now();
    emit(ReportKind::started, 0, 0.0f, {});
  }

  // The callback of the transfer of a track, `before` bytes into the whole.
  ProgressCallback track_callback(int64_t before) {
    return [this, before](const ProgressReport& report) {
      if (report.kind != ReportKind::progress)
        return;
      std::lock_guard lock(mutex_);
      // A track whose length was not probed makes itself known here.
      if (report.total > 0 && before + report.total > total_)
        total_ = before + report.total;
      downloaded_ = before + report.downloaded;
      emit(ReportKind::progress, downloaded_, report.speed, {});
    };
  }

  void track_done(int64_t bytes_so_far) {
    std::lock_guard lock(mutex_);
    downloaded_ = bytes_so_far;
    if (downloaded_ > total_)
      total_ = downloaded_;
  }

  void status(const char* text) {
    std::lock_guard lock(mutex_);
    emit(ReportKind::progress, downloaded_, 0.0f, text);
  }

  void finished(bool succeeded, const char* text = nullptr, std::string path = {}) {
    std::lock_guard lock(mutex_);
    succeeded_ = succeeded;
    if (!path.empty())
      path_ = std::move(path);
    emit(ReportKind::finished, downloaded_, 0.0f, text);
  }

 private:
  void emit(ReportKind kind, int64_t downloaded, float speed, const char* text) {
    if (!callback_)
      return;
    ProgressReport report;
    report.user_value = row_;
    report.kind = kind;
    report.total = total_;
    report.downloaded = downloaded;
    if (total_ > 0) {
      report.remaining = total_ - downloaded;
      report.fraction =
          static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(total_));
    }
    report.speed = speed;
    report.elapsed = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    report.path = path_;
    report.succeeded = kind == ReportKind::finished && succeeded_;
    if (text != nullptr)
      report.status = text;
    callback_(report);
  }

  std::mutex mutex_;
  ProgressCallback callback_;
  int32_t row_;
  std::string path_;
  int64_t total_;
  int64_t downloaded_ = 0;
  bool succeeded_ = false;
  Clock::time_point start_ = Clock::now();
};

// A failure that another address of the same track may not have.
bool another_address_may_help(TransferError error) {
  switch (error) {
    case TransferError::kTransport:
    case TransferError::kHttpStatus:
    case TransferError::kEmptyBody:
    case TransferError::kShortBody:
    case TransferError::kUnverified:
      return true;
    default:
      return false;
  }
}

// One track: its addresses in turn until one gives the whole file.
TransferResult fetch_track(const TaskStart& task, const TrackSource& track,
                           CombinedReports& reports, int64_t before,
                           const std::atomic<bool>* stop_requested) {
  TransferResult result;
  result.error = TransferError::kRefused;
  for (const std::string& address : track.addresses) {
    TransferOptions options = task.transfer;
    options.address = address;
    options.path = track.path;
    options.user_value = task.row;
    options.callback = reports.track_callback(before);
    // Each track claims its own .part; the task's claim is of the episode.
    options.part = nullptr;
    options.done_event = nullptr;
    const std::unique_ptr<Transfer> transfer = make_transfer(task.transfers);
    result = transfer->run(std::move(options), stop_requested);
    if (result.ok() || !another_address_may_help(result.error))
      break;
    if (stop_requested != nullptr && stop_requested->load())
      break;
  }
  return result;
}

void remove_file(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

TransferResult run_episode_tracks(const TaskStart& task, const EpisodeTracks& tracks,
                                  const std::shared_ptr<DoneEvent>& done_event,
                                  const std::atomic<bool>* stop_requested) {
  std::vector<const TrackSource*> sources = {&tracks.video};
  if (!tracks.audio.addresses.empty())
    sources.push_back(&tracks.audio);

  RemoteLengthOptions probe;
  probe.phase_limit_ms = task.transfer.probe_phase_limit_ms;
  probe.referer = task.transfer.referer;
  if (!task.transfer.user_agent.empty())
    probe.user_agent = task.transfer.user_agent;
  std::vector<int64_t> lengths;
  int64_t total = 0;
  for (const TrackSource* source : sources) {
    const int64_t length =
        source->addresses.empty() ? -1 : remote_length(source->addresses.front(), probe);
    lengths.push_back(length > 0 ? length : 0);
    total += lengths.back();
  }

  const std::string planned = tracks.episode.episode_file(EpisodeContainer::kMp4);
  CombinedReports reports(task, planned, total);
  reports.started();
  const auto end = [&](TransferResult result, bool succeeded, const char* status = nullptr,
                       std::string path = {}) {
    reports.finished(succeeded, status, std::move(path));
    // The episode's own .part was claimed only to keep other writers away.
    if (task.transfer.part && task.transfer.part->size() == 0 && !task.transfer.part->record())
      task.transfer.part->discard();
    if (done_event)
      done_event->signal();
    return result;
  };

  TransferResult last;
  int64_t in_hand = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const TrackSource& source = *sources[i];
    // A track file with the remote length came whole from an earlier attempt
    // (one whose join failed, or was cut short).
    if (lengths[i] > 0 && local_size(source.path) == lengths[i]) {
      in_hand += lengths[i];
      reports.track_done(in_hand);
      continue;
    }
    last = fetch_track(task, source, reports, in_hand, stop_requested);
    if (!last.ok())
      return end(last, false);
    in_hand += last.total > 0 ? last.total : last.downloaded;
    reports.track_done(in_hand);
  }
  last.error = TransferError::kNone;
  last.total = in_hand;
  last.downloaded = in_hand;

  reports.status(kStatusJoining);
  const std::string audio_path = sources.size() > 1 ? tracks.audio.path : std::string();
  const ContainerChoice container = choose_container(tracks.video.path, audio_path);
  if (!container.ok) {
    last.error = TransferError::kWrite;
    last.message = container.error;
    return end(last, false, kStatusJoinFailed);
  }
  const std::string episode_path = tracks.episode.episode_file(container.container);
  TrackJoinOptions join_options;
  join_options.record = tracks.record;
  join_options.cancel = [stop_requested] {
    return stop_requested != nullptr && stop_requested->load();
  };
  const TrackJoinResult joined =
      join_tracks(tracks.video.path, audio_path, episode_path, join_options);
  if (!joined.ok) {
    last.error =
        joined.kind == JoinError::kCanceled ? TransferError::kStopped : TransferError::kWrite;
    last.message = joined.error;
    return end(last, false, kStatusJoinFailed);
  }
  // The episode is complete: the tracks have served, and an episode of the
  // other container left by an earlier choice is replaced by this one.
  for (const TrackSource* source : sources) remove_file(source->path);
  for (const EpisodeContainer other : kEpisodeContainers) {
    const std::string path = tracks.episode.episode_file(other);
    if (path != episode_path)
      remove_file(path);
  }
  if (tracks.on_joined)
    tracks.on_joined(episode_path);
  return end(last, true, nullptr, episode_path);
}

}  // namespace pelmora
