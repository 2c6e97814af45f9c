// pelmora-cli add's whole run against the sample service: add, download, report.
#include "app/add_and_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "download/progress_cells.h"
#include "tests/support/sample_library.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "web/display_width.h"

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
    test::serve_single_files(service_);
    test::use_flat_library(ctx_, service_, library_.str());
  }

  int run(std::vector<std::string> links, bool download = true,
          const std::function<void(AddAndDownloadOptions&)>& adjust = {}) {
    AddAndDownloadOptions options;
    options.links = std::move(links);
    options.download = download;
    options.out = out_.get();
    options.err = err_.get();
    options.tick_ms = 40;
    options.refresh_ms = 10;
    options.terminal = false;
    options.err_terminal = false;
    if (adjust)
      adjust(options);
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

  // The lines of standard error that say what could not be added.
  std::vector<std::string> add_errors() {
    std::vector<std::string> errors;
    for (const std::string& line : err_.lines()) {
      if (line.starts_with("add: "))
        errors.push_back(line);
    }
    return errors;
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
  const std::vector<std::string> errors = add_errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "add: BV1PelGone01: 错误代码:-404");
  EXPECT_EQ(errors[1], "add: " + missing_uploader + ": 错误代码:-404");
  EXPECT_EQ(errors[2], "add: not added: BV1PelGone01, " + missing_uploader);

  // Folder 20003: One001 and Three1 beside a deleted entry that is passed over.
  EXPECT_EQ(
      run({service_.origin() + "/10001/favlist?fid=" + std::string(sample::kFolderWithLostVideo)}),
      kAddExitOk);
  EXPECT_EQ(ctx_.download_list.row_count(), 5);
  EXPECT_EQ(add_errors().size(), 3u);
}

// The lines a terminal shows: each ends by erasing the rest of its row; a
// frame starts at the block's top ("\r", maybe "\x1b[<n>A") and ends by
// erasing what is below ("\x1b[J").
std::vector<std::string> drawn_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\x1b[K\n", start)) != std::string::npos;
       start = end + 4) {
    std::string line = text.substr(start, end - start);
    if (line.starts_with("\x1b[J"))
      line.erase(0, 3);
    if (line.starts_with("\r\x1b["))
      line.erase(0, line.find('A') + 1);
    else if (line.starts_with("\r"))
      line.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

// On a terminal: the live block while parts run, one lasting line per part,
// the summary at the end; no table (that is for scripts).
TEST_F(AddAndDownloadTest, OnATerminalTheProgressIsLiveAndEndsWithASummary) {
  ASSERT_EQ(run({std::string(sample::kThreePartBvid)}, true,
                [](AddAndDownloadOptions& options) {
                  options.terminal = true;
                  options.terminal_size = TerminalSize{.columns = 60, .rows = 24};
                  options.redraw_ms = 0;
                }),
            kAddExitOk);
  EXPECT_EQ(err_.lines(), std::vector<std::string>{});
  std::string shown;
  for (const std::string& line : out_.lines()) shown += line + "\n";
  EXPECT_EQ(shown.find('\t'), std::string::npos) << shown;
  for (const char* part : {"[1/3] 完成 样例三P视频：通关实况 第一集 开始  12.3 KB in ",
                           "[2/3] 完成 样例三P视频：通关实况 第二集 中段  12.3 KB in ",
                           "[3/3] 完成 样例三P视频：通关实况 第三集 结尾  12.3 KB in "}) {
    const std::size_t at = shown.find(part);
    EXPECT_NE(at, std::string::npos) << part << "\n" << shown;
    EXPECT_EQ(shown.find(part, at + 1), std::string::npos) << "twice: " << part;
  }
  // The summary follows the erased block.
  const std::string last = out_.lines().back();
  EXPECT_TRUE(last.substr(last.rfind("\x1b[J") + 3)
                  .starts_with("3 parts: 3 完成, 0 已存在, 0 失败; 37.0 KB downloaded in "))
      << shown;
  // Every line of the live block fits the terminal, the last column left free.
  for (const std::string& line : drawn_lines(shown)) {
    if (!line.starts_with("[1/3] 完成") && !line.starts_with("[2/3] 完成") &&
        !line.starts_with("[3/3] 完成")) {
      EXPECT_LE(display_width(line), 59) << line;
    }
  }

  // Rows only added were shown nowhere else: they are listed.
  ASSERT_EQ(run({std::string(sample::kOnePartBvid)}, false,
                [](AddAndDownloadOptions& options) { options.terminal = true; }),
            kAddExitOk);
  const std::vector<std::string> lines = out_.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[lines.size() - 3].starts_with("4\t样例单P视频\t完整版\t")) << lines.back();
  EXPECT_EQ(lines[lines.size() - 2], "Pelmora");
  EXPECT_EQ(lines.back(), "1 part added, not downloaded");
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
