// Sync rounds against the sample service: what is new is added and
// downloaded, what is known costs one list call, a stopped round resumes.
#include "app/sync_round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/subscriptions.h"
#include "app/sync_index.h"
#include "app/sync_lock.h"
#include "service/listing_source.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class SyncRoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::serve_single_files(service_);
    test::use_flat_library(ctx_, service_, library_.str());
  }

  void subscribe(const std::vector<std::string>& links) {
    std::vector<Subscription> list;
    for (const std::string& link : links)
      ASSERT_EQ(add_subscription(list, link, "", ctx_.hosts), SubscribeOutcome::kAdded) << link;
    ASSERT_TRUE(save_subscriptions(config_dir(ctx_) + "/订阅.json", list));
  }

  std::string uploader(std::string_view mid) const {
    return service_.origin() + "/" + std::string(mid);
  }
  std::string folder(std::string_view id) const {
    return service_.origin() + "/1/favlist?fid=" + std::string(id);
  }

  SyncRoundResult round(const std::atomic<bool>* stop = nullptr) {
    SyncRoundOptions options;
    options.log = nullptr;
    options.tick_ms = 40;
    options.refresh_ms = 10;
    options.stop = stop;
    return run_sync_round(ctx_, options);
  }

  // Lookups of a video's info, whichever of the calls answered them.
  std::size_t info_calls() const { return service_.count_requests("/x/web-interface/view"); }
  std::size_t list_calls() const {
    return service_.count_requests("/x/space/wbi/arc/search") +
           service_.count_requests("/x/space/arc/search") +
           service_.count_requests("/x/v3/fav/resource/list");
  }

  std::vector<fs::path> library_files(const std::string& extension) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(library_.path()))
      if (entry.path().extension() == extension)
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }

  SampleService service_;
  test::TempDir run_;
  test::TempDir library_;
  AppContext ctx_{run_.str()};
};

TEST_F(SyncRoundTest, OnlyNewVideosAreAddedAndAnUnchangedSubscriptionCostsOneListCall) {
  subscribe({uploader(sample::kSevenVideoMid), folder(sample::kFolder45)});
  const std::string held_back(sample::kMidnightBvid);
  service_.hold_back_video(held_back);

  SyncRoundResult first = round();
  ASSERT_EQ(first.end, SyncEnd::kDone) << first.error;
  ASSERT_EQ(first.subscriptions.size(), 2u);
  EXPECT_EQ(first.subscriptions[0].record.fresh, 6);
  EXPECT_EQ(first.subscriptions[1].record.fresh, 45);
  EXPECT_EQ(first.subscriptions[1].record.listed, 45);
  EXPECT_EQ(first.complete, 51);
  EXPECT_EQ(first.incomplete, 0);
  EXPECT_TRUE(library_files(".part").empty());
  const std::size_t episodes = library_files(".mp4").size();

  // Something new at the top of the uploader's list: only it is looked up.
  service_.release_video(held_back);
  service_.clear_requests();
  SyncRoundResult second = round();
  ASSERT_EQ(second.end, SyncEnd::kDone) << second.error;
  EXPECT_EQ(second.subscriptions[0].record.fresh, 1);
  EXPECT_EQ(second.subscriptions[0].record.added, 1);
  EXPECT_EQ(second.subscriptions[1].record.fresh, 0);
  EXPECT_EQ(info_calls(), 1u);
  EXPECT_EQ(service_.count_requests("/x/v3/fav/resource/list"), 1u);
  EXPECT_EQ(second.complete, 1);
  EXPECT_EQ(library_files(".mp4").size(), episodes + 1);

  // Nothing new: one list call per subscription, no lookup, no transfer.
  service_.clear_requests();
  SyncRoundResult third = round();
  ASSERT_EQ(third.end, SyncEnd::kDone);
  EXPECT_EQ(list_calls(), 2u);
  EXPECT_EQ(info_calls(), 0u);
  EXPECT_EQ(service_.count_requests("/video-files/"), 0u);
  EXPECT_EQ(third.complete + third.incomplete, 0);

  // The last round of each subscription is kept for the list of subscriptions.
  std::string error;
  std::unique_ptr<SyncIndex> index =
      SyncIndex::open(config_dir(ctx_) + "/" + std::string(kSyncIndexFileName), &error);
  ASSERT_TRUE(index) << error;
  const std::optional<RoundRecord> last =
      index->last_round("favourites:" + std::string(sample::kFolder45));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->listed, 20);
  EXPECT_EQ(last->fresh, 0);
}

TEST_F(SyncRoundTest, ALostIndexIsMadeAgainFromTheLibraryAndNoVideoIsAddedTwice) {
  subscribe({uploader(sample::kSevenVideoMid)});
  ASSERT_EQ(round().complete, 7);
  // The index is lost: here spoilt, which sets it aside and starts as if it were missing.
  const std::string index_path = config_dir(ctx_) + "/" + std::string(kSyncIndexFileName);
  fs::remove(index_path + "-wal");
  fs::remove(index_path + "-shm");
  test::write_file(index_path, std::string(8192, 'x'));
  // One series folder lost a part: only that video is added again.
  const std::vector<fs::path> episodes = library_files(".mp4");
  const fs::path lost = episodes.front();
  fs::remove(lost);

  service_.clear_requests();
  const SyncRoundResult again = round();
  ASSERT_EQ(again.end, SyncEnd::kDone) << again.error;
  // Made anew, the index knows the six complete videos; the seventh is new to it.
  EXPECT_EQ(again.subscriptions[0].record.fresh, 1);
  EXPECT_EQ(info_calls(), 1u);
  EXPECT_EQ(again.complete, 1);
  EXPECT_EQ(library_files(".mp4"), episodes);
  // No second folder for any video.
  std::size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(library_.path())) folders += entry.is_directory();
  EXPECT_EQ(folders, 7u);
  EXPECT_EQ(test::read_file(index_path + ".broken"), std::string(8192, 'x'));
}

TEST_F(SyncRoundTest, AStoppedRoundKeepsItsPartFilesAndTheNextFinishesEveryFileOnce) {
  subscribe({uploader(sample::kSevenVideoMid)});
  const std::string file_path = test::stall_one_part_video_at_half(service_);

  std::atomic<bool> stop{false};
  auto running = std::async(std::launch::async, [&] { return round(&stop); });
  // Stopped once the stalled transfer has written its first half.
  ASSERT_TRUE(test::wait_for_half_written_part(library_.str()));
  stop = true;
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const SyncRoundResult stopped = running.get();
  EXPECT_EQ(stopped.end, SyncEnd::kStopped);
  // The stalled half is kept; so is any other transfer the stop cut short.
  ASSERT_TRUE(test::holds_half_written_part(library_.str()));

  service_.clear_fault(file_path);
  service_.clear_requests();
  {
    SyncLock other(config_dir(ctx_) + "/" + std::string(kSyncLockFileName));
    ASSERT_TRUE(other.held());
    EXPECT_EQ(round().end, SyncEnd::kBusy);  // one round at a time
  }
  const SyncRoundResult resumed = round();
  ASSERT_EQ(resumed.end, SyncEnd::kDone) << resumed.error;
  EXPECT_EQ(resumed.incomplete, 0);
  EXPECT_TRUE(library_files(".part").empty());
  // The stalled file went on from where it stopped.
  // (The completeness check's one-byte probes aside.)
  std::string range;
  for (const ReceivedRequest& request : service_.requests_to(file_path))
    if (request.method == "GET" && request.header("Range") != "bytes=0-0")
      range = request.header("Range");
  ASSERT_TRUE(range.starts_with("bytes=")) << range;
  EXPECT_GE(std::stoull(range.substr(6)), 1u << 20) << range;
  // Every episode once, whole.
  std::size_t big = 0;
  for (const fs::path& episode : library_files(".mp4")) big += fs::file_size(episode) == (4u << 20);
  EXPECT_EQ(big, 1u);
  EXPECT_EQ(library_files(".mp4").size(), 9u);  // seven videos, one of three parts
  const SyncRoundResult nothing = round();
  EXPECT_EQ(nothing.complete + nothing.incomplete, 0);
}

TEST_F(SyncRoundTest, ACollectionIsReadWholeOnlyWhenItsTotalChanged) {
  // Watch later without a login fails its listing; the round goes on.
  subscribe(
      {service_.origin() + "/10075/lists/4001?type=season", service_.origin() + "/watchlater"});
  const std::string seasons = "/x/polymer/web-space/seasons_archives_list";
  service_.hold_back_video("BV1PelG00070");  // a collection grows at its end

  const SyncRoundResult first = round();
  ASSERT_EQ(first.end, SyncEnd::kDone) << first.error;
  EXPECT_EQ(service_.count_requests(seasons), 3u);
  EXPECT_EQ(first.subscriptions[0].record.fresh, 69);
  EXPECT_EQ(first.complete, 69);
  EXPECT_EQ(first.subscriptions[1].record.error, kWatchLaterNeedsLogin);
  EXPECT_EQ(first.subscriptions[1].record.failed, 1);

  service_.clear_requests();
  const SyncRoundResult unchanged = round();
  EXPECT_EQ(service_.count_requests(seasons), 1u);
  EXPECT_EQ(info_calls(), 0u);
  EXPECT_EQ(unchanged.subscriptions[0].record.fresh, 0);

  service_.release_video("BV1PelG00070");
  service_.clear_requests();
  const SyncRoundResult grown = round();
  EXPECT_EQ(service_.count_requests(seasons), 3u);
  EXPECT_EQ(grown.subscriptions[0].record.fresh, 1);
  EXPECT_EQ(info_calls(), 1u);
  EXPECT_EQ(grown.complete, 1);
}

}  // namespace
}  // namespace pelmora
