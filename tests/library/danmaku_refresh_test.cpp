/*
 * Exercises three things: the folder walk that lists files by extension pattern, the choice of
 * folder a refresh starts from, and the comment refresh. The refresh walks a folder for .ass
 * files, reads each file's ids, fetches the current comments and rewrites both the .ass and its
 * .xml. FindFilesTest builds one fixed tree per test and compares the walk's list entry by entry,
 * so order matters as much as content. DanmakuRefreshTest starts a local sample service in SetUp
 * and points every host setting at it, so each request can be counted and made to fail on purpose.
 * A StatusLine observer records every title change, so tests check the status sequence as well as
 * the result counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "danmaku/danmaku_converter.h"
#include "danmaku/find_files.h"
#include "library/danmaku_refresh.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// The folder of the walk's own example, plus a subfolder to recurse into.
class FindFilesTest : public ::testing::Test {
 protected:
  // The tree has three top-level files that differ in extension and letter case, a dot folder
  // whose d.ass must never be listed, and a subfolder with one .ass and one upper-case .XML. Each
  // file holds one byte, since only names are compared.
  void SetUp() override {
    fs::create_directories(dir_.path() / ".cache");
    fs::create_directories(dir_.path() / "sub");
    for (const char* name : {"a.ass", "b.ASS", "c.txt", ".cache/d.ass", "sub/e.ass", "sub/f.XML"})
      write_file(dir_ / name, "x");
  }

  // This is the folder with a trailing slash, as a picker may return it. The walk must treat it
  // the same as dir_.str(), and it also prefixes the expected paths in the link test.
  std::string root() const { return dir_.str() + "/"; }

  TempDir dir_;
};

TEST_F(FindFilesTest, OptionsSelectAndNameTheEntries) {
  struct Case {
    const char* label;
    FindFilesOptions options;
    std::vector<std::string> expected;  // "/" at the front stands for the folder
  };
  // A pattern of .ass also matches b.ASS, so matching ignores letter case. With no patterns set,
  // include_folders still lists every file, so an empty pattern takes all. Name form 1 keeps the
  // extension, form 2 drops it, and a value like 7 falls back to the full path.
  const std::vector<Case> cases = {
      {"the walk's example", {.patterns = ".ass"}, {"/a.ass", "/b.ASS"}},
      {"recursive skips dot folders",
       {.patterns = ".ass", .recursive = true},
       {"/a.ass", "/b.ASS", "/sub/e.ass"}},
      {"patterns split at |, dot optional",
       {.patterns = "ass|.xml", .recursive = true},
       {"/a.ass", "/b.ASS", "/sub/e.ass", "/sub/f.XML"}},
      {"* takes every file", {.patterns = "*"}, {"/a.ass", "/b.ASS", "/c.txt"}},
      {"*.* takes every file", {.patterns = "*.*"}, {"/a.ass", "/b.ASS", "/c.txt"}},
      {"folders listed after the files",
       {.include_folders = true},
       {"/a.ass", "/b.ASS", "/c.txt", "/sub"}},
      {"folder entry before its files",
       {.patterns = ".xml", .include_folders = true, .recursive = true},
       {"/sub", "/sub/f.XML"}},
      {"name form 1",
       {.patterns = ".ass", .name_form = 1, .recursive = true},
       {"a.ass", "b.ASS", "e.ass"}},
      {"name form 2", {.patterns = ".ass", .name_form = 2}, {"a", "b"}},
      {"other name forms give the path",
       {.patterns = ".ass", .name_form = 7},
       {"/a.ass", "/b.ASS"}},
      {"keyword, letter case ignored", {.keyword = "B"}, {"/b.ASS"}},
      {"keyword looks at the name without extension", {.keyword = "txt"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // Each case starts from an empty list, so the returned count can be compared with the list's
    // own size.
    const int count = find_files(dir_.str(), found, c.options);
    std::vector<std::string> expected;
    for (const std::string& entry : c.expected)
      expected.push_back(entry.starts_with("/") ? dir_.str() + entry : entry);
    EXPECT_EQ(found, expected) << c.label;
    EXPECT_EQ(count, static_cast<int>(found.size())) << c.label;
  }
}

TEST_F(FindFilesTest, FolderFormsAndTheRunDirectory) {
  std::vector<std::string> with_slash;
  std::vector<std::string> without_slash;
  find_files(root(), with_slash, {.patterns = ".ass"});
  find_files(dir_.str(), without_slash, {.patterns = ".ass"});
  // The walk must give identical full paths whether or not the folder ends in a slash, so no
  // doubled separator appears.
  EXPECT_EQ(with_slash, without_slash);

  // A cancelled picker gives the empty folder: the run directory is walked.
  std::vector<std::string> from_run_directory;
  find_files("", from_run_directory, {.patterns = ".ass", .run_directory = dir_.str()});
  EXPECT_EQ(from_run_directory, with_slash);

  // The list grows; the result is its whole size.
  std::vector<std::string> found = {"earlier"};
  // One earlier entry plus the two top-level .ass matches gives 3. Entries are appended rather
  // than replacing the list, and the count is of the whole list.
  EXPECT_EQ(find_files(dir_.str(), found, {.patterns = ".ass"}), 3);

  std::vector<std::string> none;
  // A folder that does not exist is not an error: nothing is added and the count is 0.
  EXPECT_EQ(find_files(dir_ / "missing", none, {}), 0);
}

TEST_F(FindFilesTest, LinkedFoldersAreNotWalkedInto) {
  // The link inside sub points back to the root, so following it would walk forever. In the
  // expected list the link appears once as a folder entry after sub's files, nothing is found
  // beneath it, and d.ass in the dot folder is still left out.
  fs::create_directory_symlink(dir_.path(), dir_.path() / "sub" / "loop");
  std::vector<std::string> found;
  find_files(dir_.str(), found, {.patterns = ".ass", .include_folders = true, .recursive = true});
  const std::vector<std::string> expected = {root() + "a.ass", root() + "b.ASS", root() + "sub",
                                             root() + "sub/e.ass", root() + "sub/loop"};
  EXPECT_EQ(found, expected);
}

TEST(RefreshStartFolder, SavePathWhenItExists) {
  TempDir dir;
  // This expectation needs the default save path to be absent where the test runs, so the run
  // directory comes back. A folder that exists, such as the temp dir, is returned as given.
  EXPECT_EQ(refresh_start_folder(default_settings().download.save_path, "/run"), "/run");
  EXPECT_EQ(refresh_start_folder(dir.str(), "/run"), dir.str());
}

// Refresh runs against the sample service, which serves every cid's comments
// (raw deflate, as the comment host does).
class DanmakuRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT ends SetUp at once if the service cannot start, and prints its error. Both the walked
    // folder and the run directory are the temp dir, so a refresh sees only files the test writes.
    ASSERT_TRUE(service_.start()) << service_.error();
    options_.run_directory = dir_.str();
    options_.folder = dir_.str();
    const std::string origin = service_.origin();
    // All four host slots get the same local origin, so any request reaches the sample service and
    // can be counted, whichever slot it uses.
    options_.hosts = {origin, origin, origin, origin};
    options_.settings.video_page_origin = origin;
    options_.settings.comment_origin = origin;
    fs::create_directories(dir_.path() / "show" / "Season 1");
    // On each change the observer reads the title again and appends it, so titles_ holds the full
    // sequence shown during a refresh. The lambda captures this, which lives as long as status_.
    status_.set_observer([this] { titles_.push_back(status_.status_title()); });
  }

  // An .ass as the converter writes it, with an old comment set.
  std::string converted(std::string_view cid, std::string_view bvid) const {
    // The converter embeds the bvid and cid in the Original Script line. The refresh reads that
    // line back to know what to fetch.
    return danmaku_to_ass(kOldComments, cid, bvid, options_.settings);
  }

  static std::string fixture_comments(std::string_view cid) {
    // The comments served for a cid are the stored XML under PELMORA_SAMPLE_DATA_DIR, so a
    // refreshed file can be compared with a fresh conversion of that text.
    return read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/danmaku/" + std::string(cid) +
                     ".xml");
  }

  static inline const std::string kOldComments =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>1</chatid>"
      "<d p=\"3.00000,1,25,16777215,1600000000,0,aa,1,10\">旧的弹幕</d></i>";

  TempDir dir_;
  SampleService service_;
  DanmakuRefreshOptions options_;
  StatusLine status_;
  std::vector<std::string> titles_;
};

TEST_F(DanmakuRefreshTest, RebuildsConvertedFilesAndLeavesTheRestAlone) {
  // Of the three .ass files written, only two are found, because the one under .trash lies in a
  // dot folder. The hand-typed file carries no ids and counts as skipped, which leaves one
  // refreshed.
  const std::string cid(sample::kThreePartCids[1]);
  const std::string bvid(sample::kThreePartBvid);
  const std::string episode = dir_ / "show/Season 1/S1E2.ass";
  const std::string foreign = dir_ / "show/foreign.ass";
  const std::string hidden = dir_ / "show/.trash/S1E9.ass";
  write_file(episode, converted(cid, bvid));
  write_file(dir_ / "show/Season 1/S1E2.xml", kOldComments);
  write_file(foreign, "[Script Info]\r\nTitle: typed by hand\r\n");
  fs::create_directories(dir_.path() / "show/.trash");
  write_file(hidden, converted("1", "BV1hidden"));

  const DanmakuRefreshResult result = refresh_danmaku(options_, status_);

  EXPECT_EQ(result.found, 2);
  EXPECT_EQ(result.refreshed, 1);
  EXPECT_EQ(result.skipped, 1);
  // The count is of files rewritten; a file that is not ours is no failure.
  EXPECT_EQ(result.status_text, "共刷新了1部影片弹幕");
  EXPECT_EQ(titles_, (std::vector<std::string>{"Pelmora - 正在刷新影片弹幕...",
                                               "Pelmora - 共刷新了1部影片弹幕"}));
  // There is exactly one request: the skipped file made none, and the refreshed one asked for its
  // cid's XML at the service root.
  ASSERT_EQ(service_.count_requests("/"), 1u);
  EXPECT_EQ(service_.requests().front().path, "/" + cid + ".xml");

  // The new file is the conversion of the current comments and names the same ids.
  const std::string comments = fixture_comments(cid);
  ASSERT_FALSE(comments.empty());
  const std::string rebuilt = read_file(episode);
  EXPECT_EQ(rebuilt, danmaku_to_ass(comments, cid, bvid, options_.settings));
  EXPECT_NE(rebuilt.find("Original Script: [bid_" + bvid + "],[cid_" + cid + "]$"),
            std::string::npos);
  // The .xml beside the episode is replaced with the plain comment text, even though the service
  // sends it deflated, so it matches the stored fixture byte for byte.
  EXPECT_EQ(read_file(dir_ / "show/Season 1/S1E2.xml"), comments);
  EXPECT_EQ(read_file(foreign), "[Script Info]\r\nTitle: typed by hand\r\n");
  EXPECT_EQ(read_file(hidden), converted("1", "BV1hidden"));

  // Replaced through a rename: no temporary file stays behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "show/Season 1"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"S1E2.ass", "S1E2.xml"}));
}

// The closing text counts what was rewritten and, apart, what could not be;
// files that are not ours count as neither.
TEST_F(DanmakuRefreshTest, StatusCountsRewrittenFilesAndThoseThatFailed) {
  // Three parts of one video are set up to end three ways: refreshed, failed on fetch, and failed
  // on write.
  const std::string good(sample::kThreePartCids[0]);
  const std::string unfetched(sample::kThreePartCids[1]);
  const std::string unwritable(sample::kThreePartCids[2]);
  const std::string bvid(sample::kThreePartBvid);
  write_file(dir_ / "show/Season 1/S1E1.ass", converted(good, bvid));
  write_file(dir_ / "show/Season 1/S1E2.ass", converted(unfetched, bvid));
  write_file(dir_ / "show/Season 1/S1E3.ass", converted(unwritable, bvid));
  fs::create_directories(dir_.path() / "show/Season 1/S1E3.xml");  // cannot be replaced
  write_file(dir_ / "show/foreign.ass", "[Script Info]\r\n");
  // This fault counts as a failed fetch even though its status is 200, so the second part is never
  // rewritten.
  service_.set_fault("/" + unfetched + ".xml",
                     {.kind = FaultKind::kHttpStatus, .http_status = 200});

  const DanmakuRefreshResult result = refresh_danmaku(options_, status_);

  // found is 4: three episodes plus foreign.ass. The status text keeps refreshed (1) apart from
  // fetch_failed plus write_failed (1 + 1 = 2), and the skipped foreign file appears in neither.
  EXPECT_EQ(result.found, 4);
  EXPECT_EQ(result.refreshed, 1);
  EXPECT_EQ(result.fetch_failed, 1);
  EXPECT_EQ(result.write_failed, 1);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_EQ(result.status_text, "共刷新了1部影片弹幕，2部未能刷新");
  EXPECT_EQ(titles_.back(), "Pelmora - 共刷新了1部影片弹幕，2部未能刷新");
}

TEST_F(DanmakuRefreshTest, NoCommentFileLeavesBothFilesAsTheyWere) {
  struct Case {
    const char* label;
    Fault fault;
  };
  // Each fault makes the fetch fail a different way. The loop rewrites both files first, so every
  // case starts from the same old contents.
  const std::vector<Case> cases = {
      {"error status", {.kind = FaultKind::kHttpStatus, .http_status = 404}},
      {"refused", {.kind = FaultKind::kRefuse}},
      {"empty body", {.kind = FaultKind::kEmptyBody}},
      {"cut body", {.kind = FaultKind::kCutBody}},
  };
  const std::string cid(sample::kOnePartCid);
  // An upper-case .ASS still pairs with its lower-case .xml sibling.
  const std::string ass_path = dir_ / "show/Season 1/S1E1.ASS";
  const std::string xml_path = dir_ / "show/Season 1/S1E1.xml";
  const std::string old_ass = converted(cid, sample::kOnePartBvid);
  for (const Case& c : cases) {
    write_file(ass_path, old_ass);
    write_file(xml_path, kOldComments);
    service_.set_fault("/" + cid + ".xml", c.fault);
    // refresh_danmaku_file handles one path directly, with no walk and no status line, and reports
    // a RefreshOutcome.
    EXPECT_EQ(refresh_danmaku_file(ass_path, options_), RefreshOutcome::kFetchFailed) << c.label;
    EXPECT_EQ(read_file(ass_path), old_ass) << c.label;
    EXPECT_EQ(read_file(xml_path), kOldComments) << c.label;
  }

  // The same file refreshes once the comment host answers again.
  service_.clear_faults();
  EXPECT_EQ(refresh_danmaku_file(ass_path, options_), RefreshOutcome::kRefreshed);
  EXPECT_NE(read_file(ass_path), old_ass);
  EXPECT_NE(read_file(xml_path), kOldComments);
}

TEST_F(DanmakuRefreshTest, FileWithoutUsableCidIsSkippedWithoutARequest) {
  // Each text lacks a usable cid: one is empty, one holds characters that would change the request
  // path, one lacks the closing $, and one file is empty.
  const std::vector<std::string> texts = {
      "[Script Info]\r\nOriginal Script: [bid_BV1xx],[cid_]$\r\n",
      "[Script Info]\r\nOriginal Script: [bid_BV1xx],[cid_../x?y]$\r\n",
      "[Script Info]\r\nOriginal Script: [bid_BV1xx],[cid_123]\r\n",  // no end marker
      "",
  };
  const std::string path = dir_ / "show/odd.ass";
  for (const std::string& text : texts) {
    write_file(path, text);
    EXPECT_EQ(refresh_danmaku_file(path, options_), RefreshOutcome::kSkipped) << text;
    EXPECT_EQ(read_file(path), text);
  }
  // No request reached the service, and no .xml was created beside the odd file.
  EXPECT_EQ(service_.count_requests("/"), 0u);
  EXPECT_FALSE(fs::exists(dir_.path() / "show/odd.xml"));
}

}  // namespace
}  // namespace pelmora
