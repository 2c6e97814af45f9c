// Parts the service serves as separate video and audio tracks: the choice the
// account and the settings make, the two transfers joined into one episode,
// backups, a failed join that keeps the tracks, and an episode already there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "download/dispatcher.h"
#include "download/episode_tracks.h"
#include "download/media_probe.h"
#include "download/progress_cells.h"
#include "tests/support/download_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::queue_task;
using test::read_file;
using test::TempDir;
using test::write_file;

// Written beside the video before the download; the run must add stream entries to it and keep its
// closing tag as the last bytes.
constexpr std::string_view kEpisodeNfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<episodedetails>\r\n"
    "  <title>一</title>\r\n</episodedetails>";

class DashDispatchTest : public ::testing::Test {
 protected:
  // Points the download objects at the sample service's hosts, so every address the run resolves
  // goes to it.
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
    set_setting(ctx_.settings, ctl::kMaxThreads, "5");
  }

  // Copies the cookies the sample service issues for that account kind into the session; the
  // issued dede_user_id_ckmd5 fills dede_user_id_md5.
  void log_in(SampleAccountKind kind) {
    const SampleLoginCookies issued = service_.sign_in(kind);
    LoginCookies cookies;
    cookies.sessdata = issued.sessdata;
    cookies.bili_jct = issued.bili_jct;
    cookies.dede_user_id = issued.dede_user_id;
    cookies.dede_user_id_md5 = issued.dede_user_id_ckmd5;
    ctx_.session->set_login(cookies);
  }

  // Queues the one-part video into `name`.mp4 and runs until nothing is left.
  int download(const std::string& name) {
    const int row = queue_task(task_board(ctx_), sample::kOnePartAid, sample::kOnePartCid,
                               dir_ / (name + ".mp4"));
    run_until_idle();
    return row;
  }

  // Ticks the dispatcher every 5 ms until the engine is idle. After 60 s it records a failure and
  // returns, so the test's own checks still run and show what state was reached.
  void run_until_idle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      dispatcher_.dispatcher_tick();
      if (engine_.idle())
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the downloads did not end";
  }

  std::string cell(int row, int column) const { return ctx_.download_list.get_cell(row, column); }

  // GETs of track bytes, without the one-byte length probes.
  std::size_t track_gets() const {
    // A 0 therefore means no track bytes were fetched, even if lengths were probed with bytes=0-0.
    std::size_t count = 0;
    for (const ReceivedRequest& request : service_.requests_to("/video-files/"))
      count += request.method == "GET" && request.header("Range") != "bytes=0-0" ? 1 : 0;
    return count;
  }

  // The joined file holds exactly one video stream of this codec and size and
  // one audio stream, as long as the two-second tracks.
  static void expect_episode(const std::string& path, std::string_view codec, int width,
                             int height) {
    // The ASSERTs leave only this helper, not the calling test.
    const MediaInfo info = probe_media(path);
    ASSERT_TRUE(info.ok) << info.error;
    ASSERT_EQ(info.count(StreamKind::kVideo), 1);
    EXPECT_EQ(info.count(StreamKind::kAudio), 1);
    for (const MediaStream& stream : info.streams) {
      if (stream.kind != StreamKind::kVideo)
        continue;
      EXPECT_EQ(stream.codec, codec);
      EXPECT_EQ(stream.width, width);
      EXPECT_EQ(stream.height, height);
    }
    // Allows 0.1 s either way around the two seconds of the sample tracks.
    EXPECT_NEAR(info.duration_seconds, 2.0, 0.1);
  }

  // The order matters: ctx_ must be built before engine_ and engine_ before dispatcher_, which are
  // made from them, and they are destroyed in reverse.
  SampleService service_;
  TempDir dir_;
  test::DownloadObjects ctx_;
  DownloadEngine engine_{task_board(ctx_), test::quick_reports()};
  Dispatcher dispatcher_{dispatcher_inputs(ctx_), engine_};
};

TEST_F(DashDispatchTest, LoggedOutRunJoinsTheLoggedOutQualityIntoOneEpisode) {
  write_file(dir_ / "v.nfo", std::string(kEpisodeNfo));
  const int row = download("v");
  EXPECT_EQ(cell(row, kColumnStatus), kStatusDone);
  EXPECT_EQ(cell(row, kColumnQuality), "480P AVC 852x480");
  expect_episode(dir_ / "v.mp4", "h264", 852, 480);
  // The tracks served their turn; nothing half is left beside the episode.
  std::vector<std::string> names;
  // The directory must hold only the episode and its NFO: no .m4s tracks and no .joining file.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"v.mp4", "v.nfo"}));
  const std::string nfo = read_file(dir_ / "v.nfo");
  EXPECT_NE(nfo.find("<codec>h264</codec>"), std::string::npos) << nfo;
  EXPECT_NE(nfo.find("<height>480</height>"), std::string::npos) << nfo;
  EXPECT_NE(nfo.find("<codec>aac</codec>"), std::string::npos) << nfo;
  // The NFO must end with the closing tag, with nothing after it.
  EXPECT_TRUE(nfo.ends_with("</episodedetails>"));

  // The same settings would choose the same streams: nothing is fetched again.
  service_.clear_requests();
  const int again = download("v");
  // Even when nothing is fetched, the quality cell shows the streams that would have been chosen.
  EXPECT_EQ(cell(again, kColumnStatus), kStatusExists);
  EXPECT_EQ(cell(again, kColumnQuality), "480P AVC 852x480");
  EXPECT_EQ(track_gets(), 0u);
}

TEST_F(DashDispatchTest, AccountCeilingAndCodecOrderChooseTheStreams) {
  struct Case {
    const char* name;
    std::optional<SampleAccountKind> account;
    const char* ceiling;
    const char* codecs;
    const char* description;
    const char* codec;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {"logged in: up to 1080P, AVC first", SampleAccountKind::kNormal, "最高", "AVC,HEVC,AV1",
       "1080P AVC 1920x1080", "h264", 1920, 1080},
      {"logged in, AV1 wanted", SampleAccountKind::kNormal, "最高", "AV1,HEVC,AVC",
       "1080P AV1 1920x1080", "av1", 1920, 1080},
      {"premium: 4K comes in HEVC alone", SampleAccountKind::kPremium, "最高", "AVC,HEVC,AV1",
       "4K HEVC 3840x2160", "hevc", 3840, 2160},
      {"premium under a 1080P60 ceiling, HEVC first", SampleAccountKind::kPremium, "1080P60",
       "HEVC,AVC,AV1", "1080P60 HEVC 1920x1080", "hevc", 1920, 1080},
      {"logged out with a ceiling above what it may watch", std::nullopt, "4K", "AVC,HEVC,AV1",
       "480P AVC 852x480", "h264", 852, 480},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case logged out, so an account from the previous case cannot carry over.
    ctx_.session->clear_login();
    if (c.account)
      log_in(*c.account);
    set_setting(ctx_.settings, ctl::kQualityCeiling, c.ceiling);
    set_setting(ctx_.settings, ctl::kCodecOrder, c.codecs);
    // A new file name per case, so an episode written by an earlier case does not end this one as
    // already there.
    const std::string name = "case" + std::to_string(n++);
    const int row = download(name);
    EXPECT_EQ(cell(row, kColumnStatus), kStatusDone);
    EXPECT_EQ(cell(row, kColumnQuality), c.description);
    expect_episode(dir_ / (name + ".mp4"), c.codec, c.width, c.height);
  }
}

TEST_F(DashDispatchTest, RefusedTrackAddressesFallBackToTheirBackups) {
  // The primary track addresses now answer 403; the episode still completes, and requests to the
  // mirror path show the backups served it.
  service_.set_primary_track_status(403);
  const int row = download("v");
  EXPECT_EQ(cell(row, kColumnStatus), kStatusDone);
  expect_episode(dir_ / "v.mp4", "h264", 852, 480);
  EXPECT_FALSE(service_.requests_to("/video-files/mirror").empty());
}

TEST_F(DashDispatchTest, FailedJoinKeepsTheTracksAndTheNextAttemptOnlyJoins) {
  // Something in the way of the join's temporary file.
  fs::create_directory(dir_ / "v.mp4.joining");
  const int row = download("v");
  EXPECT_EQ(cell(row, kColumnStatus), kStatusJoinFailed);
  EXPECT_FALSE(fs::exists(dir_ / "v.mp4"));
  // The failed join keeps both downloaded tracks, named from the episode's stem.
  EXPECT_GT(fs::file_size(dir_ / "v.video.m4s"), 0u);
  EXPECT_GT(fs::file_size(dir_ / "v.audio.m4s"), 0u);

  // Once the obstacle is removed and the same row is requeued, the tracks in hand should only be
  // joined.
  fs::remove(dir_ / "v.mp4.joining");
  service_.clear_requests();
  ASSERT_TRUE(requeue_task(task_board(ctx_), row));
  run_until_idle();
  EXPECT_EQ(cell(row, kColumnStatus), kStatusDone);
  expect_episode(dir_ / "v.mp4", "h264", 852, 480);
  EXPECT_EQ(track_gets(), 0u) << "the tracks in hand were fetched again";
  // After a successful join the tracks are removed.
  EXPECT_FALSE(fs::exists(dir_ / "v.video.m4s"));
  EXPECT_FALSE(fs::exists(dir_ / "v.audio.m4s"));
}

TEST_F(DashDispatchTest, LowerQualityEpisodeStaysUntilRedownloadReplacesIt) {
  // An episode of the single-file address, as earlier runs wrote them.
  const std::string old_episode =
      read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/video/sample.mp4");
  ASSERT_FALSE(old_episode.empty());
  write_file(dir_ / "v.mp4", old_episode);
  const int row = download("v");
  // An existing episode of lower quality ends the task without replacing the file or fetching any
  // track.
  EXPECT_EQ(cell(row, kColumnStatus), kStatusExistsLower);
  EXPECT_TRUE(read_file(dir_ / "v.mp4") == old_episode);
  EXPECT_EQ(track_gets(), 0u);

  // Requeueing the same row downloads again and replaces the old episode with the joined one.
  ASSERT_TRUE(requeue_task(task_board(ctx_), row));
  run_until_idle();
  EXPECT_EQ(cell(row, kColumnStatus), kStatusDone);
  expect_episode(dir_ / "v.mp4", "h264", 852, 480);
}

}  // namespace
}  // namespace pelmora
