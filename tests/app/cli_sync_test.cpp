// pelmora-cli subscribe, subscriptions, unsubscribe and sync, run as a user
// (or systemd) runs them against the sample service.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Runs pelmora-cli as a child process against a started SampleService that serves single files;
// each run is given its own stream name, cli1, cli2 and so on, from runs_.
class CliSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::serve_single_files(service_);
  }

  // PELMORA_HOME and all five host variables point into this test; environment_with builds the
  // child's environment from them.
  std::vector<std::string> environment() const {
    std::vector<std::string> extra = {"PELMORA_HOME=" + home_.str()};
    for (const char* host : {"PELMORA_API_HOST", "PELMORA_SPACE_HOST", "PELMORA_VIDEO_PAGE_HOST",
                             "PELMORA_COMMENT_HOST", "PELMORA_LOGIN_HOST"})
      extra.push_back(std::string(host) + "=" + service_.origin());
    return test::environment_with(extra);
  }

  // Returns the running child, so a test can signal it before waiting; run_cli waits at once.
  std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {PELMORA_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    auto child = std::make_unique<test::ChildProcess>(words, environment(), streams_.str(),
                                                      "cli" + std::to_string(++runs_));
    EXPECT_TRUE(child->started());
    return child;
  }
  test::ChildRun run_cli(const std::vector<std::string>& arguments) {
    return start(arguments)->wait();
  }

  // Every file under the home's 下载 folder with the given extension, searched recursively; an
  // absent folder gives an empty list instead of an iterator error.
  std::vector<fs::path> library_files(const std::string& extension) const {
    std::vector<fs::path> found;
    const fs::path library = home_.path() / "下载";
    if (!fs::exists(library))
      return found;
    for (const auto& entry : fs::recursive_directory_iterator(library))
      if (entry.path().extension() == extension)
        found.push_back(entry.path());
    return found;
  }

  // The uploader's link, built from the service origin and kSevenVideoMid.
  std::string uploader() const {
    return service_.origin() + "/" + std::string(sample::kSevenVideoMid);
  }

  SampleService service_;
  test::TempDir home_;
  test::TempDir streams_;
  int runs_ = 0;
};

TEST_F(CliSyncTest, SubscribeSyncListAndUnsubscribe) {
  test::ChildRun run = run_cli({"subscribe", uploader(), "--name", "样例"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("已订阅: 样例"), std::string::npos) << run.out;
  // The same uploader with a query string added exits 1; a video link, which is no uploader, exits
  // 2.
  EXPECT_EQ(run_cli({"subscribe", uploader() + "?spm_id_from=1"}).exit_code, 1);
  EXPECT_EQ(run_cli({"subscribe", "https://www.bilibili.com/video/BV1xx411c7mD"}).exit_code, 2);
  run = run_cli({"subscriptions"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("从未同步"), std::string::npos) << run.out;

  run = run_cli({"sync", "--once"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sync [样例] listed 7, new 7, added 7, failed 0"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("sync round done"), std::string::npos) << run.out;
  EXPECT_EQ(library_files(".mp4").size(), 9u);
  // No .part file left means no transfer was cut short.
  EXPECT_TRUE(library_files(".part").empty());

  run = run_cli({"subscriptions"});
  EXPECT_EQ(run.out.find("从未同步"), std::string::npos) << run.out;
  // The counts of the last sync, now in the subscriptions table in place of 从未同步.
  EXPECT_NE(run.out.find("    7     7     7     0"), std::string::npos) << run.out;

  // A broken subscriptions file is refused and left alone.
  const std::string file = home_ / "配置/订阅.json";
  // The good file is kept and put back afterwards, so the unsubscribe steps run on it.
  const std::string kept = test::read_file(file);
  test::write_file(file, "{\"subscriptions\": [");
  // subscribe exits 1 and leaves the broken text byte for byte.
  EXPECT_EQ(run_cli({"subscribe", service_.origin() + "/1/favlist?fid=20045"}).exit_code, 1);
  EXPECT_EQ(test::read_file(file), "{\"subscriptions\": [");
  test::write_file(file, kept);

  EXPECT_EQ(run_cli({"unsubscribe", "样例"}).exit_code, 0);
  // A second unsubscribe of the same name finds nothing and exits 1.
  EXPECT_EQ(run_cli({"unsubscribe", "样例"}).exit_code, 1);
  EXPECT_NE(run_cli({"subscriptions"}).out.find("没有订阅"), std::string::npos);
}

TEST_F(CliSyncTest, SigtermEndsTheRoundCleanlyAndTheNextRoundFinishes) {
  ASSERT_EQ(run_cli({"subscribe", uploader()}).exit_code, 0);
  // Returns the path of the stalled file, used below to lift the stall.
  const std::string file_path = test::stall_one_part_video_at_half(service_);

  // With --interval 60 the sync keeps running round after round, so only the signal ends it.
  std::unique_ptr<test::ChildProcess> sync = start({"sync", "--interval", "60"});
  ASSERT_TRUE(test::wait_for_half_written_part(home_.str()));
  sync->send_signal(SIGTERM);
  // Generous: the bound is a hang's, not a speed goal.
  const test::ChildRun stopped = sync->wait(std::chrono::seconds(60));
  // SIGTERM still ends with exit 0, and the output says the round stopped.
  EXPECT_EQ(stopped.exit_code, 0) << stopped.out << stopped.err;
  EXPECT_NE(stopped.out.find("sync round stopped"), std::string::npos) << stopped.out;
  // The stalled half is kept; so is any other transfer the stop cut short.
  ASSERT_TRUE(test::holds_half_written_part(home_.str()));

  // With the stall lifted, a --once round finishes from the kept half and leaves no .part behind.
  service_.clear_fault(file_path);
  const test::ChildRun resumed = run_cli({"sync", "--once"});
  EXPECT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
  EXPECT_TRUE(library_files(".part").empty());
  EXPECT_EQ(library_files(".mp4").size(), 9u);
}

}  // namespace
}  // namespace pelmora
