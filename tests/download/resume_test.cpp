// Transfers that continue where an earlier attempt stopped, and the rules of
// what counts as a complete file, against a CDN-like loopback server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/part_file.h"
#include "download/range_downloader.h"
#include "tests/support/ranged_file.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::RangedFile;
using test::RawHttpServer;
using test::RawResponse;
using test::read_file;
using test::RecordedRequest;
using test::TempDir;
using test::write_file;

std::string make_body(std::size_t size, int seed = 1) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    body[i] = static_cast<char>((i * 131 + i / 7 + static_cast<std::size_t>(seed) * 29) & 0xff);
  return body;
}

// Serves one RangedFile at "/v.mp4"; the next answers can be spoiled.
class CdnServer {
 public:
  explicit CdnServer(RangedFile file) : file_(std::move(file)) {
    server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
  }

  std::string url() const { return server_.url("/v.mp4"); }
  // The next GET is cut after this many body bytes.
  void cut_next_after(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    cut_after_ = bytes;
  }
  // GETs after the first `n` are answered with this status.
  void refuse_after(int n, int status) {
    std::lock_guard lock(mutex_);
    refuse_after_ = n;
    refuse_status_ = status;
  }
  // The next GET's body comes without a length and is cut after `bytes`.
  void unsized_next(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    unsized_cut_ = bytes;
  }
  // HEAD and the one-byte probe GET learn no length.
  void refuse_probes() {
    std::lock_guard lock(mutex_);
    refuse_probes_ = true;
  }

  std::vector<RecordedRequest> gets() const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& request : server_.requests())
      if (request.method == "GET")
        out.push_back(request);
    return out;
  }
  void clear() { server_.clear_requests(); }

 private:
  RawResponse answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const bool probe = request.method == "HEAD" || request.header("Range") == "bytes=0-0";
    if (probe && refuse_probes_)
      return RawResponse::with_status(404);
    if (request.method == "HEAD") {
      RawResponse head = test::ranged_answer(request, file_);
      head.content_length = static_cast<long long>(head.body.size());
      head.body.clear();
      return head;
    }
    ++gets_;
    if (refuse_after_ >= 0 && gets_ > refuse_after_)
      return RawResponse::with_status(refuse_status_, "<html>expired</html>");
    RawResponse response = test::ranged_answer(request, file_);
    if (cut_after_ > 0) {
      response.close_after_body_bytes = cut_after_;
      cut_after_ = 0;
    } else if (unsized_cut_ > 0 && !probe) {
      response = RawResponse::ok(file_.body);
      response.omit_content_length = true;
      response.close_connection = true;
      response.close_after_body_bytes = unsized_cut_;
      unsized_cut_ = 0;
    }
    return response;
  }

  mutable std::mutex mutex_;
  RangedFile file_;
  std::size_t cut_after_ = 0;
  std::size_t unsized_cut_ = 0;
  int refuse_after_ = -1;
  int refuse_status_ = 403;
  int gets_ = 0;
  bool refuse_probes_ = false;
  RawHttpServer server_;  // last: its threads stop before the members above go
};

TransferResult download(const std::string& address, const std::string& path,
                        std::vector<ProgressReport>* reports = nullptr) {
  TransferOptions options;
  options.address = address;
  options.path = path;
  options.report_delay_ms = 5;
  options.report_period_ms = 5;
  options.stall_timeout_seconds = 10;
  std::mutex mutex;
  std::vector<ProgressReport> seen;
  options.callback = [&](const ProgressReport& report) {
    std::lock_guard lock(mutex);
    seen.push_back(report);
  };
  RangeDownloader downloader;
  EXPECT_TRUE(downloader.start(options));
  TransferResult result = downloader.wait();
  if (reports != nullptr)
    *reports = seen;
  return result;
}

// A .part of the first `kept` bytes of `file`, with its record, as an
// interrupted transfer leaves it.
void leave_part(const std::string& video, const RangedFile& file, std::size_t kept) {
  write_file(part_path_for(video), file.body.substr(0, kept));
  std::unique_ptr<PartFile> part;
  int error = 0;
  ASSERT_EQ(PartFile::claim(video, part, error), PartFile::Claim::kClaimed);
  ASSERT_EQ(
      part->write_record({static_cast<int64_t>(file.body.size()), file.etag, file.last_modified}),
      0);
}

TEST(ResumeTest, CutTransferContinuesWithRangeAndIfRange) {
  RangedFile file{make_body(300000)};
  CdnServer server(file);
  TempDir dir;
  const std::string video = dir / "v.mp4";
  write_file(video, "the earlier file");

  server.cut_next_after(120000);
  const TransferResult cut = download(server.url(), video);
  EXPECT_EQ(cut.error, TransferError::kTransport) << describe(cut);
  EXPECT_EQ(read_file(video), "the earlier file");
  EXPECT_EQ(fs::file_size(part_path_for(video)), 120000u);
  EXPECT_TRUE(fs::exists(resume_record_path_for(video)));

  server.clear();
  std::vector<ProgressReport> reports;
  const TransferResult resumed = download(server.url(), video, &reports);
  ASSERT_TRUE(resumed.ok()) << describe(resumed);
  EXPECT_TRUE(read_file(video) == file.body);
  EXPECT_FALSE(fs::exists(part_path_for(video)));
  EXPECT_FALSE(fs::exists(resume_record_path_for(video)));
  const std::vector<RecordedRequest> gets = server.gets();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].header("Range"), "bytes=120000-");
  EXPECT_EQ(gets[0].header("If-Range"), "\"v1\"");
  // The row counts the bytes already in hand from the first report on.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().kind, ReportKind::started);
  EXPECT_GE(reports.front().downloaded, 120000);
  EXPECT_EQ(reports.back().downloaded, 300000);
  EXPECT_EQ(reports.back().total, 300000);
  EXPECT_TRUE(reports.back().succeeded);
}

// What the next attempt does with a .part of the first 100000 bytes.
TEST(ResumeTest, AnythingButAMatching206StartsOver) {
  const RangedFile original{make_body(250000)};
  struct Case {
    std::string name;
    RangedFile served;           // the file the server has now
    std::string recorded_etag;   // the record's ETag (Last-Modified as the file's)
    std::string expected_range;  // of the only GET
    std::string expected_if_range;
  };
  RangedFile changed{make_body(250000, 2), "\"v2\"", "Tue, 02 Jun 2026 08:00:00 GMT"};
  RangedFile shorter{make_body(60000), "\"v1\"", original.last_modified};
  RangedFile weak = original;
  weak.etag = "W/\"v1\"";
  RangedFile no_ranges = original;
  no_ranges.ranges = false;
  const std::vector<Case> cases = {
      // The file behind the address changed: If-Range gets the whole new one.
      {"changed", changed, "\"v1\"", "bytes=100000-", "\"v1\""},
      // A server that ignores ranges answers 200: the body replaces the part.
      {"no ranges", no_ranges, "\"v1\"", "bytes=100000-", "\"v1\""},
      // A weak ETag cannot guard a range; Last-Modified does instead.
      {"weak etag", weak, "W/\"v1\"", "bytes=100000-", original.last_modified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnServer server(c.served);
    TempDir dir;
    const std::string video = dir / "v.mp4";
    RangedFile recorded = original;
    recorded.etag = c.recorded_etag;
    leave_part(video, recorded, 100000);
    const TransferResult result = download(server.url(), video);
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_TRUE(read_file(video) == c.served.body);
    const std::vector<RecordedRequest> gets = server.gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("Range"), c.expected_range);
    EXPECT_EQ(gets[0].header("If-Range"), c.expected_if_range);
  }

  // The same validator but a file now shorter than the part: 416, then the
  // whole file from byte 0.
  RangedFile shrunk = original;
  shrunk.body = shorter.body;
  CdnServer server(shrunk);
  TempDir dir;
  const std::string video = dir / "v.mp4";
  leave_part(video, original, 100000);
  const TransferResult result = download(server.url(), video);
  ASSERT_TRUE(result.ok()) << describe(result);
  EXPECT_TRUE(read_file(video) == shrunk.body);
  const std::vector<RecordedRequest> gets = server.gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].header("Range"), "bytes=100000-");
  EXPECT_EQ(gets[1].header("Range"), "bytes=0-");
  EXPECT_FALSE(gets[1].has_header("If-Range"));
}

TEST(ResumeTest, WholePartThatMissedItsRenameAsksForTheLastByteOnly) {
  RangedFile file{make_body(80000)};
  CdnServer server(file);
  TempDir dir;
  const std::string video = dir / "v.mp4";
  leave_part(video, file, file.body.size());
  const TransferResult result = download(server.url(), video);
  ASSERT_TRUE(result.ok()) << describe(result);
  EXPECT_TRUE(read_file(video) == file.body);
  ASSERT_EQ(server.gets().size(), 1u);
  EXPECT_EQ(server.gets()[0].header("Range"), "bytes=79999-");
}

TEST(ResumeTest, ShortRangeAnswersAreCompletedOrKeptButNeverTakenAsTheFile) {
  RangedFile file{make_body(120000)};
  file.max_range_bytes = 50000;
  {
    // Each answer's Content-Length matches its own bytes; only Content-Range
    // tells that the file goes on.
    CdnServer server(file);
    TempDir dir;
    const std::string video = dir / "v.mp4";
    const TransferResult result = download(server.url(), video);
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_TRUE(read_file(video) == file.body);
    std::vector<std::string> ranges;
    for (const RecordedRequest& request : server.gets()) ranges.push_back(request.header("Range"));
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=50000-", "bytes=100000-"}));
  }
  {
    // The rest is refused: the earlier video stays, the part waits for a
    // later attempt.
    CdnServer server(file);
    server.refuse_after(1, 403);
    TempDir dir;
    const std::string video = dir / "v.mp4";
    write_file(video, "the earlier file");
    std::vector<ProgressReport> reports;
    const TransferResult result = download(server.url(), video, &reports);
    EXPECT_EQ(result.error, TransferError::kHttpStatus) << describe(result);
    EXPECT_EQ(read_file(video), "the earlier file");
    EXPECT_EQ(fs::file_size(part_path_for(video)), 50000u);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().succeeded);
  }
}

TEST(ResumeTest, BodyWithoutLengthCountsOnlyWhenItsSizeIsConfirmed) {
  const RangedFile file{make_body(90000)};
  struct Case {
    std::string name;
    bool head_refused;
    bool existing_file;
    TransferError error;
  };
  const std::vector<Case> cases = {
      // HEAD tells the length: a cut body is short, whatever the clean close said.
      {"length known", false, true, TransferError::kShortBody},
      // Nobody can tell: the file that is there stays.
      {"no length, existing file", true, true, TransferError::kUnverified},
      // Nobody can tell, and nothing is lost by keeping it.
      {"no length, no file", true, false, TransferError::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnServer server(file);
    server.unsized_next(40000);
    if (c.head_refused)
      server.refuse_probes();
    TempDir dir;
    const std::string video = dir / "v.mp4";
    if (c.existing_file)
      write_file(video, "the earlier file");
    const TransferResult result = download(server.url(), video);
    EXPECT_EQ(result.error, c.error) << describe(result);
    if (c.existing_file) {
      EXPECT_EQ(read_file(video), "the earlier file");
    } else {
      EXPECT_EQ(read_file(video).size(), 40000u);
    }
    EXPECT_FALSE(fs::exists(part_path_for(video)));
  }
}

TEST(PartFileTest, OneWriterPerTargetAcrossProcesses) {
  TempDir dir;
  const std::string video = dir / "v.mp4";
  std::unique_ptr<PartFile> first;
  std::unique_ptr<PartFile> second;
  int error = 0;
  ASSERT_EQ(PartFile::claim(video, first, error), PartFile::Claim::kClaimed);
  EXPECT_EQ(PartFile::claim(video, second, error), PartFile::Claim::kBusy);

  // Another process sees it taken too, and gets it once we let go.
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process of its own has no share in our open file (exec would close it).
    ::close(first->fd());
    std::unique_ptr<PartFile> mine;
    int child_error = 0;
    char verdict = PartFile::claim(video, mine, child_error) == PartFile::Claim::kBusy ? 'b' : 'x';
    char go = 0;
    (void)!::write(from_child[1], &verdict, 1);
    (void)!::read(to_child[0], &go, 1);
    verdict = PartFile::claim(video, mine, child_error) == PartFile::Claim::kClaimed ? 'c' : 'x';
    (void)!::write(from_child[1], &verdict, 1);
    ::_exit(0);
  }
  char verdict = 0;
  ASSERT_EQ(::read(from_child[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 'b');
  first.reset();
  const char go = 'g';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  ASSERT_EQ(::read(from_child[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 'c');
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
}

TEST(PartFileTest, ALockOnAFileRenamedAwayGuardsNothing) {
  TempDir dir;
  const std::string video = dir / "v.mp4";
  std::unique_ptr<PartFile> writer;
  int error = 0;
  ASSERT_EQ(PartFile::claim(video, writer, error), PartFile::Claim::kClaimed);
  ASSERT_EQ(::write(writer->fd(), "abc", 3), 3);
  ASSERT_EQ(writer->commit(), 0);
  writer.reset();
  // The next claimer gets a fresh .part, not the finished video.
  std::unique_ptr<PartFile> next;
  ASSERT_EQ(PartFile::claim(video, next, error), PartFile::Claim::kClaimed);
  EXPECT_EQ(next->size(), 0);
  EXPECT_EQ(read_file(video), "abc");
}

TEST(ResumeTest, ASecondDownloaderOfTheSameFileIsTurnedAway) {
  RangedFile file{make_body(200000)};
  CdnServer server(file);
  TempDir dir;
  const std::string video = dir / "v.mp4";
  std::unique_ptr<PartFile> held;
  int error = 0;
  ASSERT_EQ(PartFile::claim(video, held, error), PartFile::Claim::kClaimed);
  const TransferResult busy = download(server.url(), video);
  EXPECT_EQ(busy.error, TransferError::kBusy) << describe(busy);
  EXPECT_TRUE(server.gets().empty());
  held.reset();
  const TransferResult done = download(server.url(), video);
  ASSERT_TRUE(done.ok()) << describe(done);
  EXPECT_TRUE(read_file(video) == file.body);
}

}  // namespace
}  // namespace pelmora
