/*
 * Tests remote_length, which asks a file host for a file's length with a HEAD request and falls
 * back to a one-byte ranged GET, and already_downloaded, which compares that length with
 * local_size of the file on disk. remote_length returns -1 when nothing can be learned, and 0 when
 * a HEAD answers 200 without a length and the GET tells nothing either. SplitAnswers lets a host
 * answer HEAD and GET for the same path differently, so each fallback path can be driven.
 * already_downloaded is true only for an existing file whose size equals a nonzero announced
 * length.
 */
#include "download/completeness_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::TempDir;
using test::write_file;

// A 200 with an empty body and a stated Content-Length, the shape of a HEAD answer that announces
// the file.
RawResponse head_answer(long long length) {
  RawResponse response = RawResponse::ok("");
  response.content_length = length;
  return response;
}

// The request line must keep the query string, and the three headers must be sent exactly as
// checked.
TEST(CompletenessCheck, HeadRequestAsTheServiceExpectsIt) {
  RawHttpServer server;
  server.set_response("/v.mp4", head_answer(12645));
  EXPECT_EQ(remote_length(server.url("/v.mp4?platform=html5")), 12645);
  const test::RecordedRequest request = server.last_request();
  EXPECT_EQ(request.request_line, "HEAD /v.mp4?platform=html5 HTTP/1.1");
  EXPECT_EQ(request.header("User-Agent"), kHeadUserAgent);
  EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.header("Connection"), "Keep-Alive");
}

TEST(CompletenessCheck, RemoteLengthOfEachAnswer) {
  RawHttpServer server;
  RawResponse no_length = RawResponse::ok("");
  no_length.omit_content_length = true;
  server.set_response("/none", no_length);
  server.set_response("/forbidden", RawResponse::with_status(403, "no"));
  server.set_response("/partial", RawResponse::with_status(206, "abc"));
  // A 200 without Content-Length yields 0, not -1: the host answered, and the GET fallback (which
  // gets the same answer here) adds no length.
  EXPECT_EQ(remote_length(server.url("/none")), 0);
  // 403 answers both HEAD and the fallback GET, so nothing is learned: -1.
  EXPECT_EQ(remote_length(server.url("/forbidden")), -1);
  EXPECT_EQ(remote_length(server.url("/partial")), -1);  // only 200 announces the file
  // An empty address gives -1.
  EXPECT_EQ(remote_length(""), -1);
  server.stop();
  // With the server stopped, phase_limit_ms bounds each phase of the attempt to about a second;
  // the result is -1.
  EXPECT_EQ(remote_length(server.url("/none"), {.phase_limit_ms = 1000}), -1);
}

// A file host that answers HEAD and GET differently, as download hosts do.
class SplitAnswers {
 public:
  // Routes by path only; a path never passed to set gets 404 for either method.
  SplitAnswers() {
    server_.set_handler([this](const test::RecordedRequest& request) {
      const auto it = answers_.find(request.path());
      if (it == answers_.end())
        return RawResponse::with_status(404, "not here");
      // HEAD gets the first answer, every other method the second.
      return request.method == "HEAD" ? it->second.first : it->second.second;
    });
  }
  // Set before any request is sent.
  void set(const std::string& path, RawResponse head, RawResponse get) {
    answers_[path] = {std::move(head), std::move(get)};
  }
  RawHttpServer& server() { return server_; }

 private:
  std::map<std::string, std::pair<RawResponse, RawResponse>> answers_;
  RawHttpServer server_;  // last: its threads stop before the answers go
};

// A 206 carrying one byte, as a ranged GET is answered. Content-Range is added only when given, so
// an empty string gives a 206 without it.
RawResponse first_byte(const std::string& content_range) {
  RawResponse response = RawResponse::with_status(206, "x");
  if (!content_range.empty())
    response.headers.push_back("Content-Range: " + content_range);
  return response;
}

TEST(CompletenessCheck, RangedGetWhenHeadTellsNoLength) {
  SplitAnswers host;
  // HEAD gets 404, so the length can come only from the total in the GET's Content-Range: 12645.
  host.set("/v.mp4", RawResponse::with_status(404, "no HEAD here"), first_byte("bytes 0-0/12645"));
  EXPECT_EQ(remote_length(host.server().url("/v.mp4?platform=html5")), 12645);
  const std::vector<test::RecordedRequest> requests = host.server().requests();
  // Exactly two requests: the HEAD, then one GET with the same target and the HEAD's User-Agent.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].request_line, "GET /v.mp4?platform=html5 HTTP/1.1");
  // bytes=0-0 asks for the first byte only.
  EXPECT_EQ(requests[1].header("Range"), "bytes=0-0");
  EXPECT_EQ(requests[1].header("User-Agent"), kHeadUserAgent);
}

TEST(CompletenessCheck, RemoteLengthOfEachRangedAnswer) {
  SplitAnswers host;
  const RawResponse refused = RawResponse::with_status(404, "no HEAD here");
  RawResponse no_length = RawResponse::ok("");
  no_length.omit_content_length = true;
  // A server that ignores the range announces the whole file; only its head is read.
  RawResponse whole = RawResponse::ok(std::string(4096, 'v'));
  whole.content_length = 5000000;
  // Only 4096 of the announced 5000000 bytes are sent before the connection closes; the case
  // expects 5000000 from Content-Length alone.
  whole.close_after_body_bytes = 4096;
  RawResponse whole_without_length = RawResponse::ok("abc");
  whole_without_length.omit_content_length = true;

  struct Case {
    std::string path;
    RawResponse head;
    RawResponse get;
    long long length;
  };
  const std::vector<Case> cases = {
      {"/range", refused, first_byte("bytes 0-0/12645"), 12645},
      {"/range-after-405", RawResponse::with_status(405), first_byte("bytes 0-0/10"), 10},
      {"/head-without-length", no_length, first_byte("bytes 0-0/77"), 77},
      {"/range-ignored", refused, whole, 5000000},
      {"/empty-file", refused, RawResponse::ok(""), 0},
      // Nothing tells a length.
      {"/neither", refused, RawResponse::with_status(404, "gone"), -1},
      {"/unknown-total", refused, first_byte("bytes 0-0/*"), -1},
      {"/no-content-range", refused, first_byte(""), -1},
      {"/not-satisfiable", refused, RawResponse::with_status(416), -1},
      {"/whole-without-length", refused, whole_without_length, -1},
      {"/head-without-length-again", no_length, whole_without_length, 0},
  };
  // All answers are set before the first request, as SplitAnswers requires.
  for (const Case& c : cases) host.set(c.path, c.head, c.get);
  for (const Case& c : cases)
    EXPECT_EQ(remote_length(host.server().url(c.path)), c.length) << c.path;
}

TEST(CompletenessCheck, CompleteThroughTheRangedGet) {
  SplitAnswers host;
  TempDir dir;
  write_file(dir / "ten", "0123456789");
  const RawResponse refused = RawResponse::with_status(404, "no HEAD here");
  host.set("/ten", refused, first_byte("bytes 0-0/10"));
  host.set("/eleven", refused, first_byte("bytes 0-0/11"));
  host.set("/gone", refused, RawResponse::with_status(404, "gone"));
  // A 10-byte file against a Content-Range total of 10 is complete; a total of 11, or no length at
  // all, is not.
  EXPECT_TRUE(already_downloaded(host.server().url("/ten"), dir / "ten"));
  EXPECT_FALSE(already_downloaded(host.server().url("/eleven"), dir / "ten"));
  EXPECT_FALSE(already_downloaded(host.server().url("/gone"), dir / "ten"));
}

TEST(CompletenessCheck, LocalSize) {
  TempDir dir;
  write_file(dir / "ten", "0123456789");
  write_file(dir / "empty", "");
  EXPECT_EQ(local_size(dir / "ten"), 10);
  EXPECT_EQ(local_size(dir / "empty"), 0);
  EXPECT_EQ(local_size(dir / "missing"), 0);
  // A directory reports 0, the same as a missing path.
  EXPECT_EQ(local_size(dir.str()), 0);  // a folder has no file size
}

TEST(CompletenessCheck, CompleteOnlyWhenAnExistingFileHasTheAnnouncedLength) {
  RawHttpServer server;
  TempDir dir;
  write_file(dir / "ten", "0123456789");
  write_file(dir / "empty", "");
  server.set_response("/ten", head_answer(10));
  server.set_response("/eleven", head_answer(11));
  server.set_response("/zero", head_answer(0));
  RawResponse no_length = RawResponse::ok("");
  no_length.omit_content_length = true;
  server.set_response("/none", no_length);
  server.set_response("/gone", RawResponse::with_status(404, "gone"));

  struct Case {
    std::string path;
    std::string file;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"/ten", "ten", true},
      {"/eleven", "ten", false},
      {"/gone", "ten", false},
      // A missing file is never complete, whatever the answer says.
      {"/zero", "missing", false},
      {"/none", "missing", false},
      {"/ten", "missing", false},
      // No announced length confirms nothing, not even an empty file.
      {"/none", "empty", false},
      {"/zero", "empty", false},
  };
  // The announced 0 behaves as no length: even the empty file is not complete against it.
  for (const Case& c : cases) {
    EXPECT_EQ(already_downloaded(server.url(c.path), dir / c.file), c.complete)
        << c.path << " " << c.file;
  }
}

}  // namespace
}  // namespace pelmora
