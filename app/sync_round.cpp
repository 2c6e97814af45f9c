/*
 * Runs one sync round: it takes the run folder's lock, loads the subscriptions, opens or rebuilds
 * the index, then works in stages. Videos earlier rounds left waiting are added first. Then each
 * subscription is listed, every listed video is noted in the index, and new waiting ones are
 * added. Last, when the options ask, the added rows are downloaded and the complete ones are
 * marked. Round carries the options, the stop check, the clock and a library map read lazily and
 * shared by the stages. The index is written in begin/commit batches, and a stopped round leaves
 * its waiting videos for the next.
 */
#include "app/sync_round.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "app/add_video_to_list.h"
#include "app/subscription_edits.h"
#include "app/subscriptions.h"
#include "app/sync_lock.h"
#include "download/dispatcher.h"
#include "download/progress_cells.h"
#include "library/library_videos.h"
#include "service/link_classifier.h"
#include "service/listing_source.h"
#include "service/video_listing.h"
#include "web/date_time_format.h"
#include "web/path_checks.h"

namespace pelmora {

namespace {

// What one round knows beyond the index: the library's videos (read once,
// when first needed) and which subscription first listed each new video.
class Round {
 public:
  // Holds references to the options and the index, so it must not outlive either; run_sync_round
  // keeps all three on its stack.
  Round(AppContext& ctx, const SyncRoundOptions& options, SyncIndex& index)
      : ctx_(ctx), options_(options), index_(index) {}

  bool stopping() const {
    // Either the caller's flag or the runner's stop request stops the round.
    return (options_.stop != nullptr && options_.stop->load()) || ctx_.jobs.stop_requested();
  }
  std::int64_t now() const {
    // options.clock, when set, replaces the system clock for finished times and log stamps.
    if (options_.clock)
      return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  void log(const std::string& line) const {
    if (options_.log == nullptr)
      return;
    const std::string stamp = format_date_time(local_date_time(now()), "-", ":", 3);
    std::fprintf(options_.log, "%s %s\n", stamp.c_str(), line.c_str());
    std::fflush(options_.log);
  }

  // Entered in the index when new: complete when the library holds it so,
  // else waiting. True when the index did not know it.
  bool note_listed(const ListedVideo& video, const std::string& key) {
    // Entries without an id are neither marked seen nor counted.
    if (video.bvid.empty())
      return false;
    // Marked before the state check, so a video the index already knows still counts as seen by
    // this subscription.
    index_.mark_seen(key, video.bvid);
    // Any known state, kFailed and kSkipped included, is left as it is.
    if (index_.state(video.bvid))
      return false;
    if (video.gone) {
      index_.set_state(video.bvid, IndexedState::kSkipped);
      return true;
    }
    // A video that the library holds but not complete is entered as waiting.
    const auto found = library().find(video.bvid);
    if (found != library().end() && found->second.complete) {
      index_.set_state(video.bvid, IndexedState::kComplete);
      return true;
    }
    index_.set_state(video.bvid, IndexedState::kWaiting);
    return true;
  }

  // The library is read on the first call only; files the round completes afterwards are not seen
  // by later calls.
  const std::map<std::string, LibraryVideo>& library() {
    if (!library_)
      library_ = find_library_videos(library_root(ctx_));
    return *library_;
  }

 private:
  AppContext& ctx_;
  const SyncRoundOptions& options_;
  SyncIndex& index_;
  std::optional<std::map<std::string, LibraryVideo>> library_;
};

// Lists one subscription as far as needed; returns the videos that wait
// to be added, in list order, of those the index did not know.
std::vector<std::string> list_subscription(AppContext& ctx, Round& round, SyncIndex& index,
                                           const LinkClassification& link, const std::string& key,
                                           RoundRecord& record) {
  // Pages are read from 1 up to max_pages until a page error, an empty page, no further page, a
  // stop, or an early end. Newest-first sources end after a page whose videos were all known.
  // Other sources end after page 1 when its total and update time equal the mark kept from the
  // last whole read.
  std::vector<std::string> fresh;
  std::unique_ptr<ListingSource> source =
      make_listing_source(*current_session(ctx), ctx.hosts, link);
  // Without a source the listing counts as failed and nothing is returned.
  if (!source) {
    record.error = "无法解析链接";
    return fresh;
  }
  const ListMark kept = index.list_mark(key);
  ListMark first_page_mark;
  bool read_whole = true;
  for (int number = 1; number <= source->max_pages() && !round.stopping(); ++number) {
    // A page error ends the listing; videos from earlier pages are already noted and stay so.
    ListedPage page = source->page(number);
    if (!page.error.empty()) {
      record.error = page.error;
      read_whole = false;
      break;
    }
    // Only page 1's total and update time make up the mark.
    if (number == 1)
      first_page_mark = {page.total, page.updated};
    record.listed += page.listed;
    bool all_known = true;
    // One transaction per page, so a failure or stop keeps what earlier pages wrote.
    index.begin();
    for (const ListedVideo& video : page.videos) {
      if (!round.note_listed(video, key))
        continue;
      all_known = false;
      ++record.fresh;
      // Only new videos that were entered as waiting are returned. Example: a page with 3 new
      // videos, one already complete in the library, adds 3 to fresh and returns 2.
      if (index.state(video.bvid) == IndexedState::kWaiting)
        fresh.push_back(video.bvid);
    }
    index.commit();
    // An empty or last page ends the loop with read_whole still true.
    if (page.listed == 0 || !page.has_more)
      break;
    // Example: kept {120, T} and page 1 reporting {120, T} means the list has not changed since
    // the last whole read, so listing ends with the mark left as it was. A kept total of -1 never
    // matches.
    if (source->newest_first()
            ? all_known
            : number == 1 && kept.total >= 0 && kept.total == first_page_mark.total &&
                  kept.updated == first_page_mark.updated) {
      read_whole = false;
      break;
    }
  }
  // A stop, even one after the last page, keeps the mark from being written.
  if (round.stopping())
    read_whole = false;
  // Kept only once a changed list was read to its end, so that a list cut
  // short by a failure is read whole again next round.
  if (!source->newest_first() && read_whole)
    index.set_list_mark(key, first_page_mark);
  return fresh;
}

// A row is complete when its status cell says done or either kind of already-exists.
bool row_complete(const DownloadList& list, int row) {
  const std::string status = list.get_cell(row, kColumnStatus);
  return status == kStatusDone || status == kStatusExists || status == kStatusExistsLower;
}

// A failed round of a video counts towards leaving it alone.
void count_attempt(SyncIndex& index, const std::string& bvid) {
  // Example: a video with 4 attempts fails again, reaches 5 = kMaxSyncAttempts and becomes
  // kFailed; with 3 it stays waiting at 4.
  const int attempts = index.attempts(bvid) + 1;
  index.set_state(bvid,
                  attempts >= kMaxSyncAttempts ? IndexedState::kFailed : IndexedState::kWaiting,
                  attempts);
}

struct AddedVideo {
  std::string bvid;
  std::vector<int> rows;
};

// Adds the videos and enters what the lookups said; returns those with rows.
std::vector<AddedVideo> add_waiting(AppContext& ctx, Round& round, SyncIndex& index,
                                    const std::vector<std::string>& bvids,
                                    const SyncRoundOptions& options, int* failures) {
  std::vector<AddedVideo> added_videos;
  if (bvids.empty())
    return added_videos;
  const std::vector<AddVideoResult> added = add_videos_in_order(ctx, bvids, options.lookup_workers);
  index.begin();
  for (std::size_t i = 0; i < bvids.size(); ++i) {
    // Results are read by position, one per id in bvids.
    if (!added[i].rows.empty()) {
      added_videos.push_back({bvids[i], added[i].rows});
    } else if (!added[i].error_text.empty()) {
      ++*failures;
      // A video the service reports gone is skipped for good. A failure while stopping is not
      // counted, so a cut-short lookup does not push a video towards kFailed. A result with
      // neither rows nor error changes nothing.
      if (is_gone_video_code(added[i].error_code))
        index.set_state(bvids[i], IndexedState::kSkipped);
      else if (!round.stopping())
        count_attempt(index, bvids[i]);
    }
  }
  index.commit();
  return added_videos;
}

// Downloads what the list holds until nothing is left or the round is asked
// to stop; then stops the transfers, which keep their .part files.
void download_rows(AppContext& ctx, Round& round, const SyncRoundOptions& options) {
  // Engine and dispatcher live only for this call.
  DownloadEngine engine(task_board(ctx), options.engine);
  DispatcherOptions dispatcher_options;
  dispatcher_options.period_ms = options.tick_ms;
  Dispatcher dispatcher(dispatcher_inputs(ctx), engine, dispatcher_options);
  dispatcher.run_until_idle({}, options.refresh_ms, [&round] { return round.stopping(); });
  // On a stop the transfers are ended before the engine goes out of scope.
  if (round.stopping())
    engine.stop_all();
}

std::string counts_line(const SubscriptionRound& entry) {
  const RoundRecord& r = entry.record;
  std::string line = "sync [" + entry.name + "] listed " + std::to_string(r.listed) + ", new " +
                     std::to_string(r.fresh) + ", added " + std::to_string(r.added) + ", failed " +
                     std::to_string(r.failed);
  if (!r.error.empty())
    line += "; listing failed: " + r.error;
  return line;
}

// A file that is no database at all is kept aside, and the index is made
// anew from the library as if it were missing.
std::unique_ptr<SyncIndex> open_index(const std::string& path, std::string* error) {
  // Only a file that SyncIndex::open reports as no database is handled here; other failures are
  // returned as they are.
  bool not_an_index = false;
  std::unique_ptr<SyncIndex> index = SyncIndex::open(path, error, &not_an_index);
  if (index || !not_an_index)
    return index;
  // If the file cannot be moved aside, the result is null with open's error. Otherwise the error
  // is cleared and a new file is made, so created() is true and run_sync_round refills it from the
  // library.
  std::error_code moved;
  std::filesystem::rename(path, path + ".broken", moved);
  if (moved)
    return nullptr;
  error->clear();
  return SyncIndex::open(path, error);
}

}  // namespace

// The saved path is used if it is an existing directory, else download_root.
std::string library_root(AppContext& ctx) {
  std::string saved = ctx.settings.get().download.save_path;
  if (directory_exists(saved))
    return saved;
  return download_root(ctx);
}

SyncRoundResult run_sync_round(AppContext& ctx, const SyncRoundOptions& options) {
  SyncRoundResult result;
  const std::string config = config_dir(ctx);
  // The lock lasts until this function returns, so it is given back on every path.
  SyncLock lock(config + "/" + std::string(kSyncLockFileName));
  if (!lock.held()) {
    result.end = SyncEnd::kBusy;
    result.error = kSyncBusyText;
    return result;
  }
  // An unreadable list skips opening the index; either failure ends the round kFailed with its
  // message.
  SubscriptionsLoad load = load_subscriptions(subscriptions_path(ctx));
  std::unique_ptr<SyncIndex> index;
  if (load.error.empty())
    index = open_index(sync_index_path(ctx), &load.error);
  if (!index) {
    result.end = SyncEnd::kFailed;
    result.error = load.error;
    return result;
  }
  Round round(ctx, options, *index);
  // A new index starts with every complete library video marked complete, so later listings do not
  // add them again.
  if (index->created()) {
    // A lost index is made anew from what the library holds complete.
    index->begin();
    for (const auto& [bvid, video] : round.library()) {
      if (video.complete)
        index->set_state(bvid, IndexedState::kComplete);
    }
    index->commit();
  }

  // Videos earlier rounds left waiting come first, as they were listed first;
  // those the library meanwhile holds complete need nothing more.
  std::vector<std::string> earlier = index->waiting();
  // Seeded with all earlier waiting ids before filtering, so this round does not add them again,
  // even those left out when resume_waiting is false.
  std::set<std::string> handled(earlier.begin(), earlier.end());
  if (!earlier.empty()) {
    index->begin();
    // Library-complete videos are marked complete and dropped. The rest are dropped only when
    // resume_waiting is false; their index rows stay waiting.
    std::erase_if(earlier, [&](const std::string& bvid) {
      const auto found = round.library().find(bvid);
      if (found == round.library().end() || !found->second.complete)
        return !options.resume_waiting;
      index->set_state(bvid, IndexedState::kComplete);
      return true;
    });
    index->commit();
  }
  std::vector<AddedVideo> added;
  if (!earlier.empty() && !round.stopping()) {
    added = add_waiting(ctx, round, *index, earlier, options, &result.lookup_failures);
    // Counts the videos offered again, not those that got rows.
    result.resumed = static_cast<int>(earlier.size());
  }

  for (const Subscription& subscription : load.subscriptions) {
    if (round.stopping())
      break;
    SubscriptionRound entry{subscription.name, {}};
    const LinkClassification link = classify_link(subscription.link, ctx.hosts);
    entry.record.key = subscription_key(link, ctx.hosts);
    std::vector<std::string> fresh;
    // A subscription whose link has no key is still recorded, with a listing error.
    if (entry.record.key.empty())
      entry.record.error = "无法解析链接";
    else
      fresh = list_subscription(ctx, round, *index, link, entry.record.key, entry.record);
    // A video two subscriptions list is added once.
    std::erase_if(fresh, [&](const std::string& bvid) { return !handled.insert(bvid).second; });
    int failures = 0;
    std::vector<AddedVideo> more = add_waiting(ctx, round, *index, fresh, options, &failures);
    entry.record.added = static_cast<int>(more.size());
    // Example: 2 failed lookups and a failed listing make 3.
    entry.record.failed = failures + (entry.record.error.empty() ? 0 : 1);
    result.lookup_failures += failures;
    for (AddedVideo& video : more) added.push_back(std::move(video));
    // Each subscription's record replaces its previous round, stamped at its own end.
    entry.record.finished = round.now();
    index->record_round(entry.record);
    round.log(counts_line(entry));
    result.subscriptions.push_back(std::move(entry));
  }

  // Downloads run only when asked, when something was added and when the round is not stopping.
  if (options.download && !added.empty() && !round.stopping())
    download_rows(ctx, round, options);

  const bool stopped = round.stopping();
  index->begin();
  for (const AddedVideo& video : added) {
    // Without downloads, complete starts false, so every added video stays waiting and counts as
    // not complete. With downloads, all of a video's rows must be complete.
    bool complete = options.download;
    for (int row : video.rows) complete = complete && row_complete(ctx.download_list, row);
    if (complete) {
      index->set_state(video.bvid, IndexedState::kComplete);
      ++result.complete;
      continue;
    }
    ++result.incomplete;
    // Attempts are counted only when a download was tried and not cut short by a stop.
    if (options.download && !stopped)
      count_attempt(*index, video.bvid);
  }
  index->commit();

  result.end = stopped ? SyncEnd::kStopped : SyncEnd::kDone;
  std::string summary = "sync round " + std::string(stopped ? "stopped" : "done") + ": " +
                        std::to_string(result.subscriptions.size()) + " subscriptions, " +
                        std::to_string(added.size()) + " videos added (" +
                        std::to_string(result.resumed) + " from earlier rounds), " +
                        std::to_string(result.complete) + " complete, " +
                        std::to_string(result.incomplete) + " not complete, " +
                        std::to_string(result.lookup_failures) + " lookups failed";
  if (stopped)
    summary += "; the rest resumes next round";
  round.log(summary);
  return result;
}

}  // namespace pelmora
