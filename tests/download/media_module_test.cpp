#include "download/media_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string dash(const std::string& name) {
  return std::string(PELMORA_SAMPLE_DATA_DIR) + "/dash/" + name;
}

// Only a module of this interface version, named by an absolute path, is
// taken; anything else is refused with the reason, and nothing is left
// loaded that could be called.
TEST(MediaModule, LoadsOnlyAModuleOfThisVersionByAbsolutePath) {
  ASSERT_EQ(load_media_module(PELMORA_MEDIA_MODULE_FILE).error, "");
  EXPECT_NE(load_media_module(PELMORA_MEDIA_MODULE_FILE).table, nullptr);

  TempDir dir;
  write_file(dir / "empty.so", "");
  std::string page = "<html>404 Not Found</html>\n";
  for (int i = 0; i < 8; ++i) page += page;  // longer than an ELF header
  write_file(dir / "text.so", page);
  fs::create_directory(dir / "folder.so");
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "missing.so", "No such file"},
      {dir / "empty.so", "too short"},
      {dir / "text.so", "invalid ELF header"},
      {dir / "folder.so", "Is a directory"},
      {PELMORA_FAKE_MEDIA_NO_ENTRY, "no pelmora_media_module"},
      {PELMORA_FAKE_MEDIA_OTHER_VERSION, "version " + std::to_string(kMediaModuleVersion + 1) +
                                             ", this program needs version " +
                                             std::to_string(kMediaModuleVersion)},
      // Each would load (the module itself, the C library) without the rule.
      {(fs::path(".") / fs::relative(PELMORA_MEDIA_MODULE_FILE)).string(), "not an absolute path"},
      {"libc.so.6", "not an absolute path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const MediaModule module = load_media_module(c.path);
    EXPECT_EQ(module.table, nullptr);
    EXPECT_EQ(module.error.rfind("cannot load the media module: " + c.path, 0), 0u) << module.error;
    EXPECT_NE(module.error.find(c.reason), std::string::npos) << module.error;
  }
}

// Without the module, probe and join fail with the loader's reason, the way a
// missing track would fail them: no crash, the folder as it was.
TEST(MediaModule, WithoutTheModuleProbeAndJoinFailAndTouchNothing) {
  TempDir dir;
  const MediaModule none = load_media_module(dir / "missing.so");
  ASSERT_EQ(none.table, nullptr);
  const std::string output = dir / "episode.mp4";
  write_file(output, "the episode of an earlier run");

  const MediaInfo info = probe_media(none, dash("16-avc.m4s"));
  EXPECT_FALSE(info.ok);
  EXPECT_EQ(info.error, none.error);
  EXPECT_TRUE(info.streams.empty());

  const ContainerChoice choice = choose_container(none, dash("16-avc.m4s"), dash("30216.m4s"));
  EXPECT_FALSE(choice.ok);
  EXPECT_EQ(choice.kind, JoinError::kMux);
  EXPECT_EQ(choice.error, none.error);

  const TrackJoinResult result =
      join_tracks(none, dash("16-avc.m4s"), dash("30216.m4s"), output, {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.kind, JoinError::kMux);
  EXPECT_NE(result.error.find("missing.so: cannot open shared object file"), std::string::npos)
      << result.error;
  EXPECT_EQ(result.bytes, 0);

  EXPECT_EQ(read_file(output), "the episode of an earlier run");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pelmora
