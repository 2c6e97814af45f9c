/*
 * Checks probe_media against sample DASH segments and against files an episode folder may hold
 * that are not media. The first test walks a table of known segments and needs each one ok, in an
 * mp4-family format, about two seconds long, with exactly one stream whose kind, codec, size and
 * frame rate match its row; the second needs every non-media path, including a missing file and a
 * directory, to fail with an error and no streams.
 */
#include "download/media_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::TempDir;

std::string dash(const std::string& name) {
  return std::string(PELMORA_SAMPLE_DATA_DIR) + "/dash/" + name;
}

TEST(MediaProbe, TracksOfTheSampleService) {
  struct Case {
    std::string file;
    StreamKind kind;
    std::string codec;
    // Audio rows hold 0 for width, height and frame rate, so the probe must report exactly those
    // zeros for an audio stream.
    int width, height;
    double frame_rate;
  };
  const std::vector<Case> cases = {
      {"16-avc.m4s", StreamKind::kVideo, "h264", 640, 360, 30},
      {"64-hevc.m4s", StreamKind::kVideo, "hevc", 1280, 720, 30},
      {"116-avc.m4s", StreamKind::kVideo, "h264", 1920, 1080, 60},
      {"80-av1.m4s", StreamKind::kVideo, "av1", 1920, 1080, 30},
      {"30232.m4s", StreamKind::kAudio, "aac", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const MediaInfo info = probe_media(dash(c.file));
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_NE(info.format.find("mp4"), std::string::npos) << info.format;
    EXPECT_NEAR(info.duration_seconds, 2.0, 0.1);
    ASSERT_EQ(info.streams.size(), 1u);
    const MediaStream& stream = info.streams[0];
    EXPECT_EQ(stream.kind, c.kind);
    EXPECT_EQ(stream.codec, c.codec);
    EXPECT_EQ(stream.width, c.width);
    EXPECT_EQ(stream.height, c.height);
    EXPECT_NEAR(stream.frame_rate, c.frame_rate, 0.01);
    EXPECT_EQ(info.count(c.kind), 1);
  }
}

// What an episode folder may hold besides real episodes: none of it is media.
TEST(MediaProbe, FilesThatAreNoMediaAreNotOk) {
  TempDir dir;
  test::write_file(dir / "empty.mp4", "");
  test::write_file(dir / "page.mp4", "<html><body>404 Not Found</body></html>\n");
  // 64 << 10 is 65536 zero bytes: a file with content that is still not media, unlike the empty
  // one.
  test::write_file(dir / "zeros.mp4", std::string(64 << 10, '\0'));
  std::filesystem::create_directory(dir / "folder.mp4");
  // "a:b.mp4" does not exist yet here, so it must fail like missing.mp4; once the copy below
  // creates it, the same name must probe ok.
  for (const std::string name :
       {"missing.mp4", "empty.mp4", "page.mp4", "zeros.mp4", "folder.mp4", "a:b.mp4"}) {
    SCOPED_TRACE(name);
    const MediaInfo info = probe_media(dir / name);
    EXPECT_FALSE(info.ok);
    EXPECT_FALSE(info.error.empty());
    EXPECT_TRUE(info.streams.empty());
  }
  // A name with a colon is a file like any other, not a protocol.
  std::filesystem::copy_file(dash("16-avc.m4s"), dir / "a:b.mp4");
  EXPECT_TRUE(probe_media(dir / "a:b.mp4").ok);
}

}  // namespace
}  // namespace pelmora
