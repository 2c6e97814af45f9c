/*
 * Tests fetch_file against a raw HTTP server and a temporary folder. A full body lands at the
 * target path, and the last progress line on out says done. The error stream stays empty, and the
 * request asks for Range bytes=0-. On an HTTP error or a cut transfer, an existing file keeps its
 * contents, the reason goes to err, and no .part file is left.
 */
#include "app/fetch_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/download_fixture.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::read_file;
using test::TempDir;

// Flushes and rewinds first so everything written through the stream so far is read from the
// start; reads in 4096-byte chunks.
std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

std::string last_line(const std::string& text) {
  // The search starts one character before the end so a trailing newline is not taken as the
  // break. For "a\nb\n" (size 4) it searches from index 2, finds '\n' at 1 and returns "b\n". Text
  // shorter than 2 searches from 0.
  const std::size_t start = text.rfind('\n', text.size() < 2 ? 0 : text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

class FetchFileTest : public ::testing::Test {
 protected:
  FetchFileOptions options(const std::string& path, const std::string& file) {
    FetchFileOptions o;
    o.address = server_.url(path);
    o.path = dir_ / file;
    o.out = out_;
    o.err = err_;
    o.refresh_ms = 5;
    return o;
  }
  // Closing a std::tmpfile stream also removes its file.
  ~FetchFileTest() override {
    std::fclose(out_);
    std::fclose(err_);
  }

  test::RawHttpServer server_;
  TempDir dir_;
  AppContext ctx_{dir_.str()};
  std::FILE* out_ = std::tmpfile();
  std::FILE* err_ = std::tmpfile();
};

TEST_F(FetchFileTest, CompleteFileEndsDone) {
  const std::string body = test::file_body(300000, "fetch");
  server_.set_response("/v.mp4", test::RawResponse::ok(body));
  EXPECT_TRUE(fetch_file(ctx_, options("/v.mp4", "v.mp4")));
  EXPECT_TRUE(read_file(dir_ / "v.mp4") == body);
  const std::string shown = contents(out_);
  // 300000 bytes shown in KB is 300000 / 1024 ≈ 292.97, printed as 293.0.
  EXPECT_TRUE(last_line(shown).starts_with("[1/1] 完成 v.mp4  293.0 KB in ")) << shown;
  EXPECT_EQ(contents(err_), "");
  EXPECT_EQ(server_.last_request().header("Range"), "bytes=0-");
}

TEST_F(FetchFileTest, FailureKeepsTheFileAndSaysWhy) {
  test::write_file(dir_ / "v.mp4", "earlier");
  server_.set_response("/v.mp4", test::RawResponse::with_status(403, "forbidden"));
  EXPECT_FALSE(fetch_file(ctx_, options("/v.mp4", "v.mp4")));
  EXPECT_EQ(read_file(dir_ / "v.mp4"), "earlier");
  EXPECT_TRUE(last_line(contents(out_)).starts_with("[1/1] 失败 v.mp4")) << contents(out_);
  EXPECT_NE(contents(err_).find("HTTP 403"), std::string::npos) << contents(err_);

  test::RawResponse cut = test::RawResponse::ok(test::file_body(100000, "cut"));
  // The server closes after 40000 of the 100000 body bytes, so the transfer fails partway through
  // the body.
  cut.close_after_body_bytes = 40000;
  server_.set_response("/cut.mp4", cut);
  EXPECT_FALSE(fetch_file(ctx_, options("/cut.mp4", "v.mp4")));
  EXPECT_EQ(read_file(dir_ / "v.mp4"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "v.mp4.part"));
}

}  // namespace
}  // namespace pelmora
