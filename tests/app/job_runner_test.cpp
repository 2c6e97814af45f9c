/*
 * Tests JobRunner. A keyed start runs one job per key and answers kBusy for a second job on that
 * key, while keyless starts run any number of jobs. count and wait_idle track running jobs, and a
 * throwing job frees its key. After request_stop, start answers kStopping, and the destructor
 * waits for the running job. The last test drives start_avatar_upload against a fake media server
 * that holds /Persons answers, so a second click comes while the first upload still runs.
 */
#include "app/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/app_context.h"
#include "app/window_commands.h"
#include "emby/upload_avatars.h"
#include "tests/support/fake_media_server.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

using test::FakeMediaServer;
using test::MediaServerShape;

TEST(JobRunner, OneJobPerKeyAndAnyNumberWithout) {
  JobRunner runner;
  std::promise<void> released;
  // Each job holds a copy of one shared_future, so a single set_value releases all four at once.
  std::shared_future<void> until = released.get_future().share();
  EXPECT_EQ(runner.start([until] { until.wait(); }, "upload"), JobRunner::Start::kStarted);
  EXPECT_EQ(runner.start([] {}, "upload"), JobRunner::Start::kBusy);
  EXPECT_TRUE(runner.busy("upload"));
  EXPECT_FALSE(runner.busy("refresh"));
  EXPECT_EQ(runner.start([until] { until.wait(); }, "refresh"), JobRunner::Start::kStarted);
  EXPECT_EQ(runner.start([until] { until.wait(); }), JobRunner::Start::kStarted);
  EXPECT_EQ(runner.start([until] { until.wait(); }), JobRunner::Start::kStarted);
  EXPECT_EQ(runner.count(), 4);
  // With all four jobs blocked, a zero timeout returns false at once.
  EXPECT_FALSE(runner.wait_idle(0));

  released.set_value();
  ASSERT_TRUE(runner.wait_idle(30000));
  EXPECT_EQ(runner.count(), 0);
  EXPECT_FALSE(runner.busy("upload"));
  EXPECT_EQ(runner.start([] {}, "upload"), JobRunner::Start::kStarted);
}

TEST(JobRunner, AThrowingJobEndsLikeAnyOther) {
  JobRunner runner;
  // The later kStarted on "upload" shows the thrown exception still freed the key.
  EXPECT_EQ(runner.start([] { throw std::runtime_error("boom"); }, "upload"),
            JobRunner::Start::kStarted);
  ASSERT_TRUE(runner.wait_idle(30000));
  EXPECT_EQ(runner.start([] {}, "upload"), JobRunner::Start::kStarted);
}

// At the end the runner refuses new jobs, tells the running ones, and its
// destructor waits for them: nothing a job uses goes before the job.
TEST(JobRunner, StopRefusesNewJobsAndTheEndWaitsForTheRunningOnes) {
  std::atomic<bool> job_saw_stop{false};
  std::atomic<bool> job_ended{false};
  {
    JobRunner runner;
    std::promise<void> started;
    ASSERT_EQ(runner.start([&] {
      started.set_value();
      while (!runner.stop_requested()) std::this_thread::yield();
      job_saw_stop = true;
      job_ended = true;
    }),
              JobRunner::Start::kStarted);
    // Waiting for started makes sure the job runs before request_stop, so the test checks a
    // running job seeing the stop.
    started.get_future().wait();
    runner.request_stop();
    EXPECT_EQ(runner.start([] {}), JobRunner::Start::kStopping);
  }
  EXPECT_TRUE(job_saw_stop);
  EXPECT_TRUE(job_ended);
}

// A second click on 上传头像 while an upload runs starts nothing.
TEST(AvatarUploadJob, SecondClickWhileRunningShowsBusy) {
  constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  FakeMediaServer server(MediaServerShape::kJellyfin, kKey);
  test::TempDir dir;
  AppContext ctx(dir.str());
  std::filesystem::create_directories(avatar_dir(ctx));
  test::write_file(avatar_dir(ctx) + "样例UP主.jpg", "jpeg");
  server.add_person("样例UP主");
  set_setting(ctx.settings, ctl::kEmbyUrl, server.origin());
  set_setting(ctx.settings, ctl::kEmbyApiKey, kKey);
  // Holding /Persons keeps the first upload running. wait_for_requests(1) makes sure it reached
  // the server before the second click.
  server.hold_persons();
  std::promise<UploadAvatarsResult> ended;

  ASSERT_TRUE(start_avatar_upload(
      ctx, [&ended](const UploadAvatarsResult& result) { ended.set_value(result); }));
  ASSERT_TRUE(server.wait_for_requests(1));
  EXPECT_FALSE(start_avatar_upload(ctx));
  EXPECT_EQ(ctx.status_line.status_title(), "Pelmora - 正在上传中...");
  server.release_persons();

  const UploadAvatarsResult result = ended.get_future().get();
  EXPECT_EQ(result.status_text, "上传头像完成，成功：1      失败：0");
  ASSERT_TRUE(ctx.jobs.wait_idle(30000));
  // One request on each path shows the refused second click sent nothing.
  EXPECT_EQ(server.requests_to("/Persons").size(), 1u);
  EXPECT_EQ(server.requests_to("/Images/").size(), 1u);
  // Once it has ended, a click starts the next one.
  EXPECT_TRUE(start_avatar_upload(ctx));
  ASSERT_TRUE(ctx.jobs.wait_idle(30000));
}

}  // namespace
}  // namespace pelmora
