#include "download/range_downloader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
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

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string make_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return body;
}

// Loopback server with one route per behaviour a transfer must handle.
class FakeVideoServer {
 public:
  static constexpr std::size_t kCutDeclared = 100000;
  static constexpr std::size_t kCutSent = 50000;

  FakeVideoServer() {
    server_.Get("/video", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t size = std::stoul(req.get_param_value("size"));
      auto body = std::make_shared<std::string>(make_body(size));
      // Blocks of 8192 bytes, as a real server sends them.
      res.set_content_provider(
          size, "video/mp4",
          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::size_t n = std::min<std::size_t>(length, 8192);
            return sink.write(body->data() + offset, n);
          });
    });
    server_.Get("/forbidden", [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content("<html>forbidden</html>", "text/html");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      auto body = std::make_shared<std::string>(make_body(kCutDeclared));
      res.set_content_provider(
          kCutDeclared, "video/mp4",
          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= kCutSent)
              return false;  // drops the connection
            std::size_t n = std::min({length, kCutSent - offset, std::size_t{8192}});
            return sink.write(body->data() + offset, n);
          });
    });
    server_.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t size = std::stoul(req.get_param_value("size"));
      auto body = std::make_shared<std::string>(make_body(size));
      res.set_chunked_content_provider(
          "video/mp4", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            std::size_t n = std::min<std::size_t>(body->size() - offset, 5000);
            return sink.write(body->data() + offset, n);
          });
    });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/video?size=30000");
    });
    // A long body trickling in small blocks, for stop() and concurrent progress.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      constexpr std::size_t kDeclared = std::size_t{1} << 30;
      res.set_content_provider(kDeclared, "video/mp4",
                               [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 if (closing_)
                                   return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 static const std::string block(4096, 'x');
                                 return sink.write(block.data(), block.size());
                               });
    });
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard guard(mutex_);
      requests_.push_back(req);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~FakeVideoServer() {
    closing_ = true;
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }

  std::vector<httplib::Request> requests() {
    std::lock_guard guard(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> closing_{false};
  std::mutex mutex_;
  std::vector<httplib::Request> requests_;
  std::thread thread_;
};

// Answers each connection with fixed bytes and keeps what the client sent.
class CannedServer {
 public:
  explicit CannedServer(std::string answer) : answer_(std::move(answer)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_fd_, 4);
    thread_ = std::thread([this] { serve_one(); });
  }
  ~CannedServer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  // Valid after the transfer has ended.
  std::string request() {
    std::lock_guard guard(mutex_);
    return request_;
  }

 private:
  void serve_one() {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0)
      return;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard guard(mutex_);
      request_ = head;
    }
    ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  std::string answer_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

int unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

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
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().kind, ReportKind::started);
  EXPECT_EQ(reports.back().kind, ReportKind::finished);
  int64_t last_downloaded = 0;
  int32_t last_elapsed = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const auto& r = reports[i];
    SCOPED_TRACE("report " + std::to_string(i));
    if (i > 0 && i + 1 < reports.size()) {
      EXPECT_TRUE(r.kind == ReportKind::progress || r.kind == ReportKind::read_failed);
    }
    EXPECT_EQ(r.user_value, user_value);
    EXPECT_EQ(r.path, path);
    EXPECT_GE(r.downloaded, last_downloaded);
    EXPECT_GE(r.elapsed, last_elapsed);
    last_downloaded = r.downloaded;
    last_elapsed = r.elapsed;
    EXPECT_EQ(r.remaining, r.total == 0 ? 0 : r.total - r.downloaded);
  }
}

struct RunResult {
  TransferResult result;
  std::vector<ProgressReport> reports;
  bool done_signalled = false;
};

RunResult run_download(RangeDownloadOptions options) {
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
  run.done_signalled = !done->wait_for(0);  // signalled exactly once, already consumed
  return run;
}

RangeDownloadOptions options_for(const std::string& address, const std::string& path) {
  RangeDownloadOptions options;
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
    options.write_block_bytes = 64 * 1024;
    RunResult run = run_download(options);

    EXPECT_TRUE(run.result.ok()) << describe(run.result);
    EXPECT_EQ(run.result.total, static_cast<int64_t>(c.size));
    EXPECT_EQ(run.result.downloaded, static_cast<int64_t>(c.size));
    EXPECT_EQ(read_file(video), make_body(c.size));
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
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  TempDir dir;
  RunResult run = run_download(
      options_for(server.url("/upgcxcode/12/34/v.mp4?e=ig8&deadline=9"), dir / "v.mp4"));
  ASSERT_TRUE(run.result.ok()) << describe(run.result);
  EXPECT_EQ(read_file(dir / "v.mp4"), "hello");

  std::string request = server.request();
  EXPECT_EQ(request.rfind("GET /upgcxcode/12/34/v.mp4?e=ig8&deadline=9 HTTP/1.1\r\n", 0), 0u)
      << request;
  EXPECT_NE(request.find("\r\nUser-Agent: " + std::string(RangeDownloader::kUserAgent) + "\r\n"),
            std::string::npos)
      << request;
  EXPECT_NE(request.find("\r\nRange:bytes=0-\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("Accept:"), std::string::npos) << request;
  EXPECT_EQ(request.find("Cookie"), std::string::npos) << request;
}

TEST(RangeDownloaderTest, AskedForTheWholeRangeThroughHttplib) {
  FakeVideoServer server;
  TempDir dir;
  RunResult run = run_download(options_for(server.url("/redirect"), dir / "v.mp4"));
  EXPECT_TRUE(run.result.ok()) << describe(run.result);
  EXPECT_EQ(run.result.http_status, 206);  // the redirect is followed
  EXPECT_EQ(read_file(dir / "v.mp4"), make_body(30000));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& req : requests) {
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.version, "HTTP/1.1");
    EXPECT_EQ(req.get_header_value("Range"), "bytes=0-");
    EXPECT_EQ(req.get_header_value("User-Agent"), RangeDownloader::kUserAgent);
  }
}

TEST(RangeDownloaderTest, NoAnnouncedLengthSucceedsWhenTheBodyEndsCleanly) {
  FakeVideoServer server;
  TempDir dir;
  std::string video = dir / "v.mp4";
  RunResult run = run_download(options_for(server.url("/chunked?size=123457"), video));
  ASSERT_TRUE(run.result.ok()) << describe(run.result);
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
  CannedServer empty_answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // A port that was free a moment ago: nothing listens there.
  const int closed_port = unused_port();
  struct Case {
    std::string name;
    std::string address;
    TransferError error;
    int http_status;
    std::vector<ReportKind> kinds;  // empty: no report at all
  };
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
      {"cut body", server.url("/cut"), TransferError::kTransport, 206, {}},
      {"empty body", empty_answer.url("/v.mp4"), TransferError::kEmptyBody, 200, {}},
      {"no server",
       "http://127.0.0.1:" + std::to_string(closed_port) + "/v.mp4",
       TransferError::kTransport,
       0,
       {}},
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
    if (c.name == "cut body") {
      EXPECT_EQ(run.result.curl_code, 18);  // CURLE_PARTIAL_FILE
      EXPECT_EQ(run.result.total, static_cast<int64_t>(FakeVideoServer::kCutDeclared));
      EXPECT_EQ(run.result.downloaded, static_cast<int64_t>(FakeVideoServer::kCutSent));
      expect_report_order(run.reports, 7, video);
      ASSERT_GE(run.reports.size(), 3u);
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
    RangeDownloadOptions options;
    options.address = address;
    options.path = path;
    options.callback = log.callback();
    options.done_event = done;
    EXPECT_FALSE(downloader.start(options));
    EXPECT_EQ(downloader.wait().error, TransferError::kRefused);
    downloader.stop();  // nothing runs: does nothing
    EXPECT_FALSE(done->wait_for(0));
    EXPECT_TRUE(log.reports().empty());
  }
}

TEST(RangeDownloaderTest, StopEndsASlowTransfer) {
  FakeVideoServer server;
  TempDir dir;
  std::string video = dir / "v.mp4";
  write_file(video, "earlier");
  ReportLog log;
  RangeDownloader downloader;
  auto options = options_for(server.url("/slow"), video);
  options.callback = log.callback();
  ASSERT_TRUE(downloader.start(options));
  while (downloader.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  downloader.stop();

  TransferResult result = downloader.result();
  EXPECT_EQ(result.error, TransferError::kStopped) << describe(result);
  EXPECT_EQ(result.total, int64_t{1} << 30);
  EXPECT_EQ(read_file(video), "earlier");
  EXPECT_FALSE(fs::exists(part_path_for(video)));
  auto reports = log.reports();
  expect_report_order(reports, 7, video);
  EXPECT_FALSE(reports.back().succeeded);
  downloader.stop();  // ended already: does nothing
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
    ASSERT_TRUE(downloaders[i]->start(options));
  }
  // One more that is stopped while its reports flow.
  ReportLog slow_log;
  RangeDownloader slow;
  auto slow_options = options_for(server.url("/slow"), dir / "slow.mp4");
  slow_options.user_value = 99;
  slow_options.report_period_ms = 1;
  slow_options.callback = slow_log.callback();
  ASSERT_TRUE(slow.start(slow_options));

  for (int i = 0; i < kTransfers; ++i) {
    SCOPED_TRACE("transfer " + std::to_string(i));
    TransferResult result = downloaders[i]->wait();
    EXPECT_TRUE(result.ok()) << describe(result);
    std::string video = dir / ("v" + std::to_string(i) + ".mp4");
    EXPECT_EQ(read_file(video), make_body(200000 + i * 77777));
    expect_report_order(logs[i]->reports(), i, video);
  }
  while (slow.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  slow.stop();
  EXPECT_EQ(slow.result().error, TransferError::kStopped);
  expect_report_order(slow_log.reports(), 99, dir / "slow.mp4");
}

TEST(RangeDownloaderConcurrency, DestroyingARunningDownloaderStopsIt) {
  FakeVideoServer server;
  TempDir dir;
  ReportLog log;
  {
    RangeDownloader downloader;
    auto options = options_for(server.url("/slow"), dir / "v.mp4");
    options.callback = log.callback();
    ASSERT_TRUE(downloader.start(options));
    while (downloader.downloaded() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  expect_report_order(log.reports(), 7, dir / "v.mp4");
  EXPECT_FALSE(fs::exists(dir / "v.mp4"));
  EXPECT_FALSE(fs::exists(dir / "v.mp4.part"));
}

}  // namespace
}  // namespace pelmora
