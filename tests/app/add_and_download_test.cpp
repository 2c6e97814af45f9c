// pelmora-cli add's whole run against the sample service: add, download, report.
#include "app/add_and_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "download/progress_cells.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"

namespace pelmora {
namespace {

constexpr std::uintmax_t kSampleVideoBytes = 12645;

// A stream whose text can be read back.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  std::vector<std::string> lines() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      text.append(buffer, n);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::FILE* file_;
};

class AddAndDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
    ctx_.form.set_text(ctl::kSavePath, library_.str());
    ctx_.form.set_checked(ctl::kGroupByType, false);
    ctx_.form.set_checked(ctl::kGroupByCreator, false);
  }

  int run(std::vector<std::string> links, bool download = true) {
    AddAndDownloadOptions options;
    options.links = std::move(links);
    options.download = download;
    options.out = out_.get();
    options.err = err_.get();
    options.tick_ms = 40;
    options.refresh_ms = 10;
    options.terminal = false;
    return add_and_download(ctx_, options);
  }

  // Every video file under the library, sorted.
  std::vector<std::filesystem::path> files(const std::string& extension) const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(library_.path())) {
      if (entry.path().extension() == extension)
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Transfers of video files; the one-byte probes of the completeness check
  // (HEAD is refused there) do not count.
  std::size_t file_gets() const {
    std::size_t gets = 0;
    for (const ReceivedRequest& request : service_.requests_to("/video-files/"))
      gets += request.method == "GET" && request.header("Range") != "bytes=0-0";
    return gets;
  }

  SampleService service_;
  test::TempDir run_;
  test::TempDir library_;
  AppContext ctx_{run_.str()};
  Capture out_;
  Capture err_;
};

TEST_F(AddAndDownloadTest, ThreePartVideoDownloadsCompleteThenExists) {
  ASSERT_EQ(run({std::string(sample::kThreePartBvid)}), kAddExitOk);
  const std::vector<std::filesystem::path> videos = files(".mp4");
  ASSERT_EQ(videos.size(), 3u);
  for (const auto& video : videos) EXPECT_EQ(std::filesystem::file_size(video), kSampleVideoBytes);
  EXPECT_TRUE(files(".part").empty());
  ASSERT_EQ(ctx_.download_list.row_count(), 3);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(ctx_.download_list.get_cell(row, kColumnStatus), kStatusDone) << row;
  // The report: one line per row (columns 1 to 9), then the status line.
  std::vector<std::string> lines = out_.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "Pelmora");
  for (std::size_t i = lines.size() - 4, row = 1; i < lines.size() - 1; ++i, ++row) {
    EXPECT_TRUE(lines[i].starts_with(std::to_string(row) + "\t样例三P视频：通关实况\t"))
        << lines[i];
    EXPECT_TRUE(lines[i].ends_with("\t完成")) << lines[i];
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 8) << lines[i];
  }

  // The same video again: the files are complete, nothing is fetched again.
  const std::size_t gets = file_gets();
  EXPECT_EQ(gets, 3u);  // one transfer per part
  ASSERT_EQ(run({std::string(sample::kThreePartBvid)}), kAddExitOk);
  EXPECT_EQ(file_gets(), gets);
  ASSERT_EQ(ctx_.download_list.row_count(), 6);
  for (int row = 3; row < 6; ++row)
    EXPECT_EQ(ctx_.download_list.get_cell(row, kColumnStatus), kStatusExists) << row;
  lines = out_.lines();
  EXPECT_TRUE(lines[lines.size() - 2].ends_with("\t已存在")) << lines[lines.size() - 2];
}

TEST_F(AddAndDownloadTest, ExitCodesTellWhatHappened) {
  // An unrecognised link stops the run before anything is added.
  EXPECT_EQ(run({std::string(sample::kOnePartBvid), "你好"}), kAddExitUnrecognised);
  EXPECT_EQ(ctx_.download_list.row_count(), 0);
  EXPECT_EQ(err_.lines().back(), "无法解析链接... 你好");

  // Nothing added.
  EXPECT_EQ(run({std::string(sample::kUnknownBvid)}), kAddExitFailed);
  EXPECT_EQ(err_.lines().back(), "add: nothing was added");

  // A refused transfer leaves its row "失败".
  service_.set_fault("/video-files/",
                     {.kind = FaultKind::kHttpStatus, .http_status = 403, .method = "GET"});
  EXPECT_EQ(run({std::string(sample::kOnePartBvid)}), kAddExitFailed);
  ASSERT_EQ(ctx_.download_list.row_count(), 1);
  EXPECT_EQ(ctx_.download_list.get_cell(0, kColumnStatus), kStatusFailed);
  EXPECT_TRUE(files(".mp4").empty());
  service_.clear_faults();

  // Without downloading, rows that were added are enough.
  EXPECT_EQ(run({std::string(sample::kOnePartBvid)}, false), kAddExitOk);
  EXPECT_EQ(ctx_.download_list.row_count(), 2);
  EXPECT_EQ(ctx_.download_list.get_cell(1, kColumnStatus), "");
  EXPECT_EQ(ctx_.task_queue.item_count(), 1);
}

// A link, listing page or lookup that failed fails the run, after what could
// be added was downloaded; videos a listing passes over fail nothing.
TEST_F(AddAndDownloadTest, AnythingLeftOutFailsTheRunButTheRestIsDownloaded) {
  const std::string missing_uploader = service_.origin() + "/99999/video?tid=0";
  EXPECT_EQ(
      run({std::string(sample::kUnknownBvid), std::string(sample::kOnePartBvid), missing_uploader}),
      kAddExitFailed);
  ASSERT_EQ(ctx_.download_list.row_count(), 1);
  EXPECT_EQ(ctx_.download_list.get_cell(0, kColumnStatus), kStatusDone);
  EXPECT_EQ(files(".mp4").size(), 1u);
  const std::vector<std::string> errors = err_.lines();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "add: BV1PelGone01: 错误代码:-404");
  EXPECT_EQ(errors[1], "add: " + missing_uploader + ": 错误代码:-404");
  EXPECT_EQ(errors[2], "add: not added: BV1PelGone01, " + missing_uploader);

  // Folder 20003: One001 and Three1 beside a deleted entry that is passed over.
  EXPECT_EQ(
      run({service_.origin() + "/10001/favlist?fid=" + std::string(sample::kFolderWithLostVideo)}),
      kAddExitOk);
  EXPECT_EQ(ctx_.download_list.row_count(), 5);
  EXPECT_EQ(err_.lines().size(), 3u);
}

TEST_F(AddAndDownloadTest, FavouritesFolderDownloadsEveryPart) {
  const std::string folder =
      service_.origin() + "/10010/favlist?fid=" + std::string(sample::kDemoFolder);
  ASSERT_EQ(run({folder}), kAddExitOk);
  EXPECT_EQ(files(".mp4").size(), 5u);
  EXPECT_EQ(files(".nfo").size(), 3u + 5u);  // tvshow.nfo per video, one per episode
  EXPECT_EQ(ctx_.download_list.row_count(), 5);
}

}  // namespace
}  // namespace pelmora
