#include "download/completeness_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::TempDir;
using test::write_file;

RawResponse head_answer(long long length) {
  RawResponse response = RawResponse::ok("");
  response.content_length = length;
  return response;
}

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
  EXPECT_EQ(remote_length(server.url("/none")), 0);
  EXPECT_EQ(remote_length(server.url("/forbidden")), -1);
  EXPECT_EQ(remote_length(server.url("/partial")), -1);  // only 200 announces the file
  EXPECT_EQ(remote_length(""), -1);
  server.stop();
  EXPECT_EQ(remote_length(server.url("/none"), {.phase_limit_ms = 1000}), -1);
}

TEST(CompletenessCheck, LocalSize) {
  TempDir dir;
  write_file(dir / "ten", "0123456789");
  write_file(dir / "empty", "");
  EXPECT_EQ(local_size(dir / "ten"), 10);
  EXPECT_EQ(local_size(dir / "empty"), 0);
  EXPECT_EQ(local_size(dir / "missing"), 0);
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
  for (const Case& c : cases) {
    EXPECT_EQ(already_downloaded(server.url(c.path), dir / c.file), c.complete)
        << c.path << " " << c.file;
  }
}

}  // namespace
}  // namespace pelmora
