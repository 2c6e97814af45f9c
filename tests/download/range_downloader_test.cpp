/*
 * Drives RangeDownloader over loopback against two servers: FakeVideoServer serves fixed routes
 * and sized bodies through RawHttpServer, and TrickleServer announces a gigabyte and drips it so a
 * transfer can be stopped mid-body. run_download starts a transfer with a ReportLog callback and a
 * DoneEvent, waits for the event, then gathers the result and the reports, which
 * expect_report_order checks. The tests cover success, the exact request bytes, a missing length,
 * HTTP and transport failures, full and read-only disks, refused options, stop, destruction, and
 * transfers sharing one ReportPump and one DiskWriter.
 */
#include "download/range_downloader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/disk_writer.h"
#include "download/report_pump.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::RawHttpServer;
using test::RawResponse;
using test::read_file;
using test::RecordedRequest;
using test::TempDir;
using test::write_file;

std::string make_body(std::size_t size) {
  std::string body(size, '\0');
  // Each byte is derived from its index, so a dropped, repeated or reordered block changes the
  // file and fails the read_file comparison; the same size always gives the same body.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return body;
}

// Loopback routes for every behaviour a transfer must handle.
class FakeVideoServer {
 public:
  // "/cut" announces kCutDeclared bytes but sends only kCutSent before closing, so the client sees
  // the body end halfway.
  static constexpr std::size_t kCutDeclared = 100000;
  static constexpr std::size_t kCutSent = 50000;

  FakeVideoServer() {
    server_.set_response("/forbidden", RawResponse::with_status(403, "<html>forbidden</html>"));
    server_.set_response("/missing", RawResponse::with_status(404, "not here"));
    RawResponse cut = RawResponse::ok(make_body(kCutSent));
    cut.content_length = kCutDeclared;  // then the connection closes
    server_.set_response("/cut", cut);
    server_.set_response("/empty", RawResponse::ok(""));
    server_.set_response("/redirect", RawResponse::redirect("/video?size=30000"));
    // Every target without a fixed route gets a make_body of the length after "size="; stoul stops
    // at the first non-digit, so "size=5&deadline=9" gives a 5-byte body.
    server_.set_handler([](const RecordedRequest& request) {
      std::size_t size = std::stoul(request.target.substr(request.target.find("size=") + 5));
      RawResponse response = RawResponse::ok(make_body(size));
      // "/unsized": no Content-Length, the body ends when the connection closes.
      response.omit_content_length = request.path() == "/unsized";
      return response;
    });
  }

  std::string url(const std::string& target) const { return server_.url(target); }
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

 private:
  RawHttpServer server_;
};

// Announces 1 GiB and trickles it in 4 KiB blocks until the client goes away
// or the server stops; one connection at a time.
class TrickleServer {
 public:
  TrickleServer() {
    // The address is value-initialised, so its port is 0 and the kernel picks a free port, read
    // back by getsockname below.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      // Without a listening socket no test can run, so failure ends the process.
      std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TrickleServer() {
    // The flag must be set before the shutdown: shutdown makes accept fail so serve returns, and a
    // connection being trickled ends at the next check of stopping_; join waits for that before
    // the socket is closed.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow.mp4"; }

 private:
  void serve() {
    while (!stopping_) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0)
        return;
      std::string head;
      char buffer[4096];
      // Reads until the blank line that ends the request head or until the client closes; the head
      // is never parsed, so every request gets the same answer.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      // 1073741824 is 1 << 30, the total StopEndsASlowTransfer expects the result to carry.
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n";
      const std::string block(4096, 'x');
      // MSG_NOSIGNAL turns a send to a closed client into an error instead of SIGPIPE, which is
      // how the loop notices the client left.
      bool open = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
      while (open && !stopping_) {
        // One 4096-byte block per 2 ms keeps bytes arriving but never reaches the announced
        // length, so the transfer ends only by stop or destruction.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        open = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0;
      }
      ::close(fd);
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Keeps every report under a mutex because the callback runs on another thread while the test
// reads; reports() returns a copy taken under the lock. The callback captures this, so the log
// must outlive each transfer that uses it.
class ReportLog {
 public:
  ProgressCallback callback() {
    return [this](const ProgressReport& report) {
      std::lock_guard guard(mutex_);
      reports_.push_back(report);
    };
  }
  std::vector<ProgressReport> reports() {
    std::lock_guard guard(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<ProgressReport> reports_;
};

std::vector<ReportKind> kinds_of(const std::vector<ProgressReport>& reports) {
  std::vector<ReportKind> kinds;
  for (const auto& r : reports) kinds.push_back(r.kind);
  return kinds;
}

// started first, finished last and once, nothing goes backwards.
void expect_report_order(const std::vector<ProgressReport>& reports, int32_t user_value,
                         const std::string& path) {
  // At least started and finished must be there, even for a transfer that failed.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().kind, ReportKind::started);
  EXPECT_EQ(reports.back().kind, ReportKind::finished);
  int64_t last_downloaded = 0;
  int32_t last_elapsed = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const auto& r = reports[i];
    SCOPED_TRACE("report " + std::to_string(i));
    // Only the reports between the first and the last are checked for kind; there may be any
    // number of them, including none.
    if (i > 0 && i + 1 < reports.size()) {
      EXPECT_TRUE(r.kind == ReportKind::progress || r.kind == ReportKind::read_failed);
    }
    EXPECT_EQ(r.user_value, user_value);
    EXPECT_EQ(r.path, path);
    // downloaded and elapsed are compared with the report before, starting from 0, so neither may
    // ever go down.
    EXPECT_GE(r.downloaded, last_downloaded);
    EXPECT_GE(r.elapsed, last_elapsed);
    last_downloaded = r.downloaded;
    last_elapsed = r.elapsed;
    // e.g. total 100000 and downloaded 50000 must show 50000 remaining; with no announced length,
    // total is 0 and remaining must stay 0.
    EXPECT_EQ(r.remaining, r.total == 0 ? 0 : r.total - r.downloaded);
  }
}

struct RunResult {
  TransferResult result;
  std::vector<ProgressReport> reports;
  bool done_signalled = false;
};

// Options come by value, so setting the callback and the done event leaves the caller's copy
// untouched.
RunResult run_download(TransferOptions options) {
  ReportLog log;
  options.callback = log.callback();
  auto done = std::make_shared<DoneEvent>();
  options.done_event = done;
  RangeDownloader downloader;
  EXPECT_TRUE(downloader.start(options));
  done->wait();
  RunResult run;
  run.result = downloader.wait();
  run.reports = log.reports();
  // Reaching this line proves one signal, since wait() above blocked for it; a false wait_for(0)
  // shows no second signal is pending.
  run.done_signalled = !done->wait_for(0);  // signalled exactly once, already consumed
  return run;
}

// user_value 7 is the value most calls to expect_report_order check for.
TransferOptions options_for(const std::string& address, const std::string& path) {
  TransferOptions options;
  options.address = address;
  options.path = path;
  options.user_value = 7;
  options.report_delay_ms = 5;
  options.report_period_ms = 5;
  return options;
}

TEST(RangeDownloaderTest, CompleteDownloadReplacesTheVideoFile) {
  struct Case {
    std::size_t size;
    std::string old_content;
  };
  // Small, a few blocks, and larger than one write block (with a longer file already there).
  const std::vector<Case> cases = {
      {1000, ""}, {100000, "old"}, {5'000'000, std::string(6'000'000, 'o')}};
  FakeVideoServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    TempDir dir;
    std::string video = dir / "第1集.mp4";
    if (!c.old_content.empty())
      write_file(video, c.old_content);
    auto options = options_for(server.url("/video?size=" + std::to_string(c.size)), video);
    // With 64 KiB blocks the 1000-byte body fits one block, while 5,000,000 bytes needs 77
    // (5000000 / 65536 is 76.3).
    options.write_block_bytes = 64 * 1024;
    RunResult run = run_download(options);

    EXPECT_TRUE(run.result.ok()) << describe(run.result);
    EXPECT_EQ(run.result.total, static_cast<int64_t>(c.size));
    EXPECT_EQ(run.result.downloaded, static_cast<int64_t>(c.size));
    EXPECT_EQ(read_file(video), make_body(c.size));
    // part_path_for names the temporary file the transfer writes into; after a success none may
    // remain.
    EXPECT_FALSE(fs::exists(part_path_for(video)));
    EXPECT_TRUE(run.done_signalled);
    expect_report_order(run.reports, 7, video);
    const ProgressReport& last = run.reports.back();
    EXPECT_TRUE(last.succeeded);
    EXPECT_EQ(last.total, static_cast<int64_t>(c.size));
    EXPECT_EQ(last.downloaded, static_cast<int64_t>(c.size));
    EXPECT_EQ(last.fraction, 1.0f);
    EXPECT_GT(last.speed, 0.0f);
  }
}

TEST(RangeDownloaderTest, SendsTheRequestLineUserAgentAndRangeAsWritten) {
  FakeVideoServer server;
  TempDir dir;
  // The redirect shows that the followed request carries the same lines.
  for (const std::string target : {"/upgcxcode/12/34/v.mp4?size=5&deadline=9", "/redirect"}) {
    SCOPED_TRACE(target);
    RunResult run = run_download(options_for(server.url(target), dir / "v.mp4"));
    ASSERT_TRUE(run.result.ok()) << describe(run.result);
  }
  EXPECT_EQ(read_file(dir / "v.mp4"), make_body(30000));
  auto requests = server.requests();
  // Three requests: the first target, "/redirect", and the followed "/video?size=30000"; the
  // 5-byte file from the first run is replaced by the 30000-byte one.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].request_line, "GET /upgcxcode/12/34/v.mp4?size=5&deadline=9 HTTP/1.1");
  EXPECT_EQ(requests[2].request_line, "GET /video?size=30000 HTTP/1.1");
  for (const auto& request : requests) {
    SCOPED_TRACE(request.raw);
    EXPECT_NE(
        request.raw.find("\r\nUser-Agent: " + std::string(RangeDownloader::kUserAgent) + "\r\n"),
        std::string::npos);
    // "Range:bytes=0-" is matched byte for byte, with no space after the colon.
    EXPECT_NE(request.raw.find("\r\nRange:bytes=0-\r\n"), std::string::npos);
    EXPECT_FALSE(request.has_header("Accept"));
    EXPECT_FALSE(request.has_header("Cookie"));
  }
}

TEST(RangeDownloaderTest, NoAnnouncedLengthSucceedsWhenTheBodyEndsCleanly) {
  FakeVideoServer server;
  TempDir dir;
  std::string video = dir / "v.mp4";
  RunResult run = run_download(options_for(server.url("/unsized?size=123457"), video));
  ASSERT_TRUE(run.result.ok()) << describe(run.result);
  // With no Content-Length the total stays 0, so the final report holds fraction 0 and remaining 0
  // despite success.
  EXPECT_EQ(run.result.total, 0);
  EXPECT_EQ(read_file(video), make_body(123457));
  expect_report_order(run.reports, 7, video);
  EXPECT_TRUE(run.reports.back().succeeded);
  EXPECT_EQ(run.reports.back().fraction, 0.0f);
  EXPECT_EQ(run.reports.back().remaining, 0);
}

// Every failure leaves an earlier video file as it was and no .part behind.
TEST(RangeDownloaderTest, FailuresKeepTheExistingVideoFile) {
  FakeVideoServer server;
  const test::RefusingPort closed;
  struct Case {
    std::string name;
    std::string address;
    TransferError error;
    int http_status;
    std::vector<ReportKind> kinds;  // empty: no report at all
  };
  // HTTP errors report started then finished; an empty body and no server report nothing; the cut
  // body is checked on its own below because its reports hold progress.
  const std::vector<Case> cases = {
      {"403",
       server.url("/forbidden"),
       TransferError::kHttpStatus,
       403,
       {ReportKind::started, ReportKind::finished}},
      {"404",
       server.url("/missing"),
       TransferError::kHttpStatus,
       404,
       {ReportKind::started, ReportKind::finished}},
      {"cut body", server.url("/cut"), TransferError::kTransport, 200, {}},
      {"empty body", server.url("/empty"), TransferError::kEmptyBody, 200, {}},
      {"no server", closed.url("/v.mp4"), TransferError::kTransport, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string video = dir / "v.mp4";
    write_file(video, "the earlier, complete video");
    RunResult run = run_download(options_for(c.address, video));

    EXPECT_EQ(run.result.error, c.error) << describe(run.result);
    EXPECT_EQ(run.result.http_status, c.http_status);
    EXPECT_EQ(read_file(video), "the earlier, complete video");
    EXPECT_FALSE(fs::exists(part_path_for(video)));
    EXPECT_TRUE(run.done_signalled);
    if (c.name == "no server") {
      EXPECT_EQ(run.result.transport, TransportFailure::kConnectionRefused) << describe(run.result);
    }
    if (c.name == "cut body") {
      EXPECT_EQ(run.result.transport, TransportFailure::kCutMidBody);
      EXPECT_EQ(run.result.total, static_cast<int64_t>(FakeVideoServer::kCutDeclared));
      EXPECT_EQ(run.result.downloaded, static_cast<int64_t>(FakeVideoServer::kCutSent));
      expect_report_order(run.reports, 7, video);
      ASSERT_GE(run.reports.size(), 3u);
      // The report before the last is read_failed, and the finished report after it still carries
      // the kCutSent bytes that arrived.
      EXPECT_EQ(run.reports[run.reports.size() - 2].kind, ReportKind::read_failed);
      EXPECT_FALSE(run.reports.back().succeeded);
      EXPECT_EQ(run.reports.back().downloaded, static_cast<int64_t>(FakeVideoServer::kCutSent));
      continue;
    }
    EXPECT_EQ(kinds_of(run.reports), c.kinds);
    if (!run.reports.empty()) {
      EXPECT_FALSE(run.reports.back().succeeded);
      EXPECT_EQ(run.reports.back().downloaded, 0);
    }
  }
}

TEST(RangeDownloaderTest, FullDiskFailsWithTheWriteError) {
  FakeVideoServer server;
  TempDir dir;
  std::string video = dir / "v.mp4";
  write_file(video, "earlier");
  // Every write into the temporary file fails as on a full disk.
  fs::create_symlink("/dev/full", part_path_for(video));
  RunResult run = run_download(options_for(server.url("/video?size=3000000"), video));

  EXPECT_EQ(run.result.error, TransferError::kWrite) << describe(run.result);
  EXPECT_EQ(run.result.write_errno, ENOSPC);
  EXPECT_EQ(read_file(video), "earlier");
  // symlink_status looks at the link itself: fs::exists follows it, and /dev/full exists, so only
  // this form shows the link was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(part_path_for(video))));
  expect_report_order(run.reports, 7, video);
  EXPECT_FALSE(run.reports.back().succeeded);
}

TEST(RangeDownloaderTest, ReadOnlyFolderFailsWithoutReports) {
  FakeVideoServer server;
  TempDir dir;
  std::string folder = dir / "locked";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  // Root ignores the mode bits; sysfs refuses new files even then.
  std::string probe = folder + "/probe";
  if (FILE* f = std::fopen(probe.c_str(), "w")) {
    std::fclose(f);
    fs::remove(probe);
    folder = "/sys";
  }
  std::string video = folder + "/v.mp4";
  RunResult run = run_download(options_for(server.url("/video?size=20000"), video));

  EXPECT_EQ(run.result.error, TransferError::kFileOpen) << describe(run.result);
  EXPECT_NE(run.result.write_errno, 0);
  EXPECT_FALSE(fs::exists(video));
  EXPECT_FALSE(fs::exists(part_path_for(video)));
  EXPECT_TRUE(run.reports.empty());
  EXPECT_TRUE(run.done_signalled);
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST(RangeDownloaderTest, EmptyAddressOrPathIsRefused) {
  for (const auto& [address, path] : std::vector<std::pair<std::string, std::string>>{
           {"", "/tmp/x.mp4"}, {"http://127.0.0.1:1/v.mp4", ""}}) {
    ReportLog log;
    auto done = std::make_shared<DoneEvent>();
    RangeDownloader downloader;
    TransferOptions options;
    options.address = address;
    options.path = path;
    options.callback = log.callback();
    options.done_event = done;
    EXPECT_FALSE(downloader.start(options));
    // A refused start runs nothing, so wait returns kRefused at once, the done event is never
    // signalled and no report is sent.
    EXPECT_EQ(downloader.wait().error, TransferError::kRefused);
    downloader.stop();  // nothing runs: does nothing
    EXPECT_FALSE(done->wait_for(0));
    EXPECT_TRUE(log.reports().empty());
  }
}

TEST(RangeDownloaderTest, StopEndsASlowTransfer) {
  TrickleServer server;
  TempDir dir;
  std::string video = dir / "v.mp4";
  write_file(video, "earlier");
  ReportLog log;
  RangeDownloader downloader;
  auto options = options_for(server.url(), video);
  options.callback = log.callback();
  ASSERT_TRUE(downloader.start(options));
  while (downloader.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // At least one byte has arrived, so the stop lands mid-body; result() is read after it.
  downloader.stop();

  TransferResult result = downloader.result();
  EXPECT_EQ(result.error, TransferError::kStopped) << describe(result);
  // The total is the announced 1 << 30 even though the stop ended the transfer.
  EXPECT_EQ(result.total, int64_t{1} << 30);
  EXPECT_EQ(read_file(video), "earlier");
  EXPECT_FALSE(fs::exists(part_path_for(video)));
  auto reports = log.reports();
  expect_report_order(reports, 7, video);
  EXPECT_FALSE(reports.back().succeeded);
  downloader.stop();  // ended already: does nothing
}

// Transfer i of a test's set fetched "/video?size=200000 + i * 77777" into
// v<i>.mp4 with user value i: each ends whole, its reports in order.
void expect_whole_files(const std::vector<std::unique_ptr<RangeDownloader>>& downloaders,
                        const std::vector<std::unique_ptr<ReportLog>>& logs, const TempDir& dir) {
  // wait blocks until transfer i ends; waiting in order is fine since all run already.
  for (std::size_t i = 0; i < downloaders.size(); ++i) {
    SCOPED_TRACE("transfer " + std::to_string(i));
    TransferResult result = downloaders[i]->wait();
    EXPECT_TRUE(result.ok()) << describe(result);
    std::string video = dir / ("v" + std::to_string(i) + ".mp4");
    // e.g. transfer 3 fetches 200000 + 3 * 77777 = 433331 bytes.
    EXPECT_EQ(read_file(video), make_body(200000 + i * 77777));
    expect_report_order(logs[i]->reports(), static_cast<int32_t>(i), video);
  }
}

TEST(RangeDownloaderConcurrency, SeveralTransfersAtOnce) {
  FakeVideoServer server;
  TempDir dir;
  constexpr int kTransfers = 4;
  std::vector<std::unique_ptr<ReportLog>> logs;
  std::vector<std::unique_ptr<RangeDownloader>> downloaders;
  for (int i = 0; i < kTransfers; ++i) {
    logs.push_back(std::make_unique<ReportLog>());
    downloaders.push_back(std::make_unique<RangeDownloader>());
    auto options = options_for(server.url("/video?size=" + std::to_string(200000 + i * 77777)),
                               dir / ("v" + std::to_string(i) + ".mp4"));
    options.user_value = i;
    options.write_block_bytes = 16384;
    options.callback = logs[i]->callback();
    // Every transfer starts before any is waited on, so all four run at once.
    ASSERT_TRUE(downloaders[i]->start(options));
  }
  // One more that is stopped while its reports flow.
  TrickleServer trickle;
  ReportLog slow_log;
  RangeDownloader slow;
  auto slow_options = options_for(trickle.url(), dir / "slow.mp4");
  slow_options.user_value = 99;
  // A 1 ms report period keeps reports flowing when the stop arrives.
  slow_options.report_period_ms = 1;
  slow_options.callback = slow_log.callback();
  ASSERT_TRUE(slow.start(slow_options));

  expect_whole_files(downloaders, logs, dir);
  while (slow.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  slow.stop();
  EXPECT_EQ(slow.result().error, TransferError::kStopped);
  expect_report_order(slow_log.reports(), 99, dir / "slow.mp4");
}

// An engine's way: every transfer's reports through one pump thread and its
// writes through one disk thread. Each file still comes out whole and each
// transfer's reports in order; a full disk fails its own transfer only, and a
// stop ends a transfer that runs on its owner's thread.
TEST(RangeDownloaderConcurrency, TransfersShareOneReportThreadAndOneDiskThread) {
  FakeVideoServer server;
  TempDir dir;
  // pump and disk are declared before every transfer, so they are destroyed after all of them.
  ReportPump pump;
  DiskWriter disk;
  constexpr int kTransfers = 4;
  std::vector<std::unique_ptr<ReportLog>> logs;
  std::vector<std::unique_ptr<RangeDownloader>> downloaders;
  // Points each transfer's options at the one pump and the one disk writer, with small blocks so
  // many writes queue on the shared disk thread.
  const auto shared = [&](TransferOptions options) {
    options.reports = &pump;
    options.disk = &disk;
    options.write_block_bytes = 16384;
    options.write_blocks = 3;  // the disk thread is the one that frees blocks
    return options;
  };
  for (int i = 0; i < kTransfers; ++i) {
    logs.push_back(std::make_unique<ReportLog>());
    downloaders.push_back(std::make_unique<RangeDownloader>());
    auto options =
        shared(options_for(server.url("/video?size=" + std::to_string(200000 + i * 77777)),
                           dir / ("v" + std::to_string(i) + ".mp4")));
    options.user_value = i;
    options.callback = logs[i]->callback();
    ASSERT_TRUE(downloaders[i]->start(options));
  }
  const std::string full = dir / "full.mp4";
  write_file(full, "earlier");
  // The same /dev/full link as in FullDiskFailsWithTheWriteError; this transfer must fail with
  // ENOSPC while the others on the same disk thread finish whole.
  fs::create_symlink("/dev/full", part_path_for(full));
  ReportLog full_log;
  RangeDownloader full_disk;
  auto full_options = shared(options_for(server.url("/video?size=3000000"), full));
  full_options.callback = full_log.callback();
  ASSERT_TRUE(full_disk.start(full_options));

  // One more, on this thread's own worker, stopped by its owner's flag.
  TrickleServer trickle;
  ReportLog slow_log;
  std::atomic<bool> stop{false};
  TransferResult slow_result;
  // run blocks on this owner thread until the flag is set; slow_result is written there and read
  // only after join.
  std::thread owner([&] {
    RangeDownloader slow;
    auto options = shared(options_for(trickle.url(), dir / "slow.mp4"));
    options.user_value = 99;
    options.report_period_ms = 1;
    options.callback = slow_log.callback();
    slow_result = slow.run(options, &stop);
  });

  expect_whole_files(downloaders, logs, dir);
  const TransferResult full_result = full_disk.wait();
  EXPECT_EQ(full_result.error, TransferError::kWrite) << describe(full_result);
  EXPECT_EQ(full_result.write_errno, ENOSPC);
  EXPECT_EQ(read_file(full), "earlier");
  expect_report_order(full_log.reports(), 7, full);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits for three reports, so the stop lands mid-transfer, with a 30 s limit so a stalled
  // transfer cannot hang the test.
  while (slow_log.reports().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  // The join must come before slow_result is read, since the owner thread writes it.
  owner.join();
  EXPECT_EQ(slow_result.error, TransferError::kStopped) << describe(slow_result);
  expect_report_order(slow_log.reports(), 99, dir / "slow.mp4");
}

TEST(RangeDownloaderConcurrency, DestroyingARunningDownloaderStopsIt) {
  TrickleServer server;
  TempDir dir;
  ReportLog log;
  {
    RangeDownloader downloader;
    auto options = options_for(server.url(), dir / "v.mp4");
    options.callback = log.callback();
    ASSERT_TRUE(downloader.start(options));
    while (downloader.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  expect_report_order(log.reports(), 7, dir / "v.mp4");
  // Destruction stops the transfer and leaves neither a video file nor a .part file.
  EXPECT_FALSE(fs::exists(dir / "v.mp4"));
  EXPECT_FALSE(fs::exists(dir / "v.mp4.part"));
}

}  // namespace
}  // namespace pelmora
