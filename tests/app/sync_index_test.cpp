/*
 * Tests the sync index kept in an SQLite file across opens. It holds each video's state and
 * attempt count, the videos seen per listing, a mark per list and the last recorded round per
 * subscription key. Writes can be batched between begin and commit. Opening a file with a newer
 * user_version, or one that is not a database, fails and leaves the file unchanged.
 */
#include "app/sync_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

TEST(SyncIndex, RemembersStatesListsAndRoundsAcrossOpens) {
  test::TempDir dir;
  const std::string path = dir / "配置/同步索引.sqlite3";
  std::string error;
  {
    std::unique_ptr<SyncIndex> index = SyncIndex::open(path, &error);
    ASSERT_TRUE(index) << error;
    // created() is true only on the open that made the file.
    EXPECT_TRUE(index->created());
    EXPECT_FALSE(index->state("BV1"));
    // These writes run inside one transaction, ended by commit below.
    ASSERT_TRUE(index->begin());
    EXPECT_TRUE(index->set_state("BV3", IndexedState::kWaiting));
    EXPECT_TRUE(index->set_state("BV1", IndexedState::kWaiting));
    EXPECT_TRUE(index->set_state("BV2", IndexedState::kSkipped));
    EXPECT_TRUE(index->set_state("BV4", IndexedState::kWaiting, 2));
    EXPECT_TRUE(index->mark_seen("favourites:1", "BV1"));
    // Marking the same video seen twice counts once, as seen_count 2 shows after the reopen.
    EXPECT_TRUE(index->mark_seen("favourites:1", "BV1"));  // once
    EXPECT_TRUE(index->mark_seen("favourites:1", "BV3"));
    EXPECT_TRUE(index->set_list_mark("collection:1:2", {42, 1700000000}));
    ASSERT_TRUE(index->commit());
    // A round can be recorded outside a transaction, with finished time, counts and error text.
    EXPECT_TRUE(index->record_round({"favourites:1", 1700000001, 20, 2, 1, 1, "busy"}));
    // Moving a video to complete resets its attempts to 0.
    EXPECT_TRUE(index->set_state("BV3", IndexedState::kComplete));  // attempts back to 0
  }
  std::unique_ptr<SyncIndex> index = SyncIndex::open(path, &error);
  ASSERT_TRUE(index) << error;
  EXPECT_FALSE(index->created());
  EXPECT_EQ(index->state("BV3"), IndexedState::kComplete);
  EXPECT_EQ(index->state("BV2"), IndexedState::kSkipped);
  EXPECT_EQ(index->attempts("BV4"), 2);
  EXPECT_EQ(index->attempts("BV3"), 0);
  // Waiting ones in the order they were first entered, not by id.
  EXPECT_EQ(index->waiting(), (std::vector<std::string>{"BV1", "BV4"}));
  EXPECT_EQ(index->seen_count("favourites:1"), 2);
  EXPECT_EQ(index->list_mark("collection:1:2").total, 42);
  EXPECT_EQ(index->list_mark("collection:1:2").updated, 1700000000);
  // A list with no mark reports a total of -1.
  EXPECT_EQ(index->list_mark("series:9:9").total, -1);
  const std::optional<RoundRecord> round = index->last_round("favourites:1");
  ASSERT_TRUE(round);
  EXPECT_EQ(round->finished, 1700000001);
  EXPECT_EQ(round->fresh, 2);
  EXPECT_EQ(round->error, "busy");
  EXPECT_FALSE(index->last_round("favourites:2"));
}

TEST(SyncIndex, AFileOfANewerVersionOrNoDatabaseIsRefusedAndLeftAsItIs) {
  test::TempDir dir;
  const std::string newer = dir / "newer.sqlite3";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    // A user_version above what the program writes stands for an index from a newer program.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string error;
  bool not_an_index = false;
  // A refused newer file is not flagged as "not an index", so callers do not set it aside. The
  // error names its path.
  EXPECT_FALSE(SyncIndex::open(newer, &error, &not_an_index));
  EXPECT_FALSE(not_an_index);  // a newer program's index is never put aside
  EXPECT_NE(error.find(newer), std::string::npos);

  const std::string garbage = dir / "garbage.sqlite3";
  test::write_file(garbage, std::string(4096, 'x'));
  error.clear();
  not_an_index = false;
  // A file of plain bytes is flagged as not an index, and its contents stay exactly as they were.
  EXPECT_FALSE(SyncIndex::open(garbage, &error, &not_an_index));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(not_an_index);
  EXPECT_EQ(test::read_file(garbage), std::string(4096, 'x'));
}

}  // namespace
}  // namespace pelmora
