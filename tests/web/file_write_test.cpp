/*
 * Tests write_file_atomically, which writes a whole file at once, and AtomicFileWriter, which
 * collects pieces and shows them at the target only on commit. Each test works in its own
 * temporary folder and counts the folder's entries afterwards, so a temporary file left by any
 * success or failure shows up as an extra entry. The mode test clears the umask for its writes so
 * the modes read back are exactly those asked for.
 */
#include "web/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

int entries_in(const fs::path& folder) {
  int count = 0;
  // Every entry counts, hidden names included, so a leftover temporary file of any name raises the
  // count.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(WriteFileAtomically, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
  test::TempDir dir;
  const std::string path = dir / "a.nfo";
  ASSERT_TRUE(write_file_atomically(path, "first"));
  EXPECT_EQ(test::read_file(path), "first");
  // Content with an embedded zero byte must be written in full: its length, not a terminator,
  // bounds the write.
  ASSERT_TRUE(write_file_atomically(path, std::string("x\0y", 3)));
  EXPECT_EQ(test::read_file(path), std::string("x\0y", 3));
  ASSERT_TRUE(write_file_atomically(dir / "empty", ""));
  EXPECT_TRUE(fs::is_regular_file(dir / "empty"));
  // Only the two named files may remain, with nothing left from the temporary step of either
  // write.
  EXPECT_EQ(entries_in(dir.path()), 2);
}

TEST(WriteFileAtomically, NameOfTheLongestAllowedLength) {
  test::TempDir dir;
  // 255 bytes is the longest name common file systems take, so success here shows the write does
  // not need a longer temporary name beside the target.
  const std::string name(255, 'n');
  ASSERT_TRUE(write_file_atomically(dir / name, "bytes"));
  EXPECT_EQ(test::read_file(dir / name), "bytes");
}

TEST(WriteFileAtomically, FailuresLeaveNothing) {
  test::TempDir dir;
  // A missing parent folder, an empty path and a path ending in a slash all fail without creating
  // anything.
  EXPECT_FALSE(write_file_atomically(dir / "missing/a.txt", "x"));
  EXPECT_FALSE(write_file_atomically("", "x"));
  EXPECT_FALSE(write_file_atomically(dir.str() + "/", "x"));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(write_file_atomically(dir / "folder", "x"));  // a folder is not replaced
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // Only the folder made above remains; none of the failed writes left a file behind.
  EXPECT_EQ(entries_in(dir.path()), 1);
}

// A private file is made private, not made and then narrowed; the others keep
// the usual mode. No umask, so the modes seen are the ones asked for.
TEST(WriteFileAtomically, ModeOfTheNewFile) {
  test::TempDir dir;
  const mode_t old_umask = ::umask(0);
  const auto mode_of = [](const std::string& path) {
    struct stat info {};
    // Keeps the permission, set-id and sticky bits; -1 marks a path stat could not read.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  };
  ASSERT_TRUE(write_file_atomically(dir / "private", "secret", 0600));
  ASSERT_TRUE(write_file_atomically(dir / "plain", "text"));
  test::write_file(dir / "was_open", "x");
  ::chmod((dir / "was_open").c_str(), 0666);
  ASSERT_TRUE(write_file_atomically(dir / "was_open", "secret", 0600));
  ::umask(old_umask);
  EXPECT_EQ(mode_of(dir / "private"), 0600);
  // 0644 is the mode given when the caller names none.
  EXPECT_EQ(mode_of(dir / "plain"), 0644);
  // An existing file at 0666 written with 0600 ends at 0600, so the replacement takes the
  // requested mode, not the old file's.
  EXPECT_EQ(mode_of(dir / "was_open"), 0600);
  EXPECT_EQ(test::read_file(dir / "was_open"), "secret");
}

// A file written in pieces appears whole at commit, and not at all without it.
TEST(AtomicFileWriter, PiecesAppearOnlyAtCommit) {
  test::TempDir dir;
  const std::string path = dir / "out.ass";
  test::write_file(path, "earlier");
  {
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.write("first, "));
    ASSERT_TRUE(writer.write("second"));
    // Pieces written so far are not visible at the target; the earlier content stays until commit.
    EXPECT_EQ(test::read_file(path), "earlier");  // not yet
    ASSERT_TRUE(writer.commit());
  }
  EXPECT_EQ(test::read_file(path), "first, second");
  EXPECT_EQ(entries_in(dir.path()), 1);
  {
    AtomicFileWriter abandoned(path);
    ASSERT_TRUE(abandoned.write("half of a new file"));
  }  // never committed
  // Destroying a writer without commit leaves the target unchanged and, as the entry count shows,
  // removes its temporary file.
  EXPECT_EQ(test::read_file(path), "first, second");
  EXPECT_EQ(entries_in(dir.path()), 1);

  AtomicFileWriter nowhere(dir / "missing/out.ass");
  // With the target folder missing the first write already fails, and commit then fails too.
  EXPECT_FALSE(nowhere.write("x"));
  EXPECT_FALSE(nowhere.commit());
}

}  // namespace
}  // namespace pelmora
