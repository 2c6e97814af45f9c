#include "app/list_follow.h"

#include <gtest/gtest.h>

#include <vector>

#include "download/progress_cells.h"

namespace pelmora {
namespace {

class ListFollowTest : public ::testing::Test {
 protected:
  ListFollowTest() {
    for (int i = 0; i < 500; ++i) list_.append_row();
  }

  void set_status(int first, int last, const char* status) {
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) {
      list_.set_cell(row, kColumnStatus, status);
      rows.push_back(row);
    }
    running_.update(list_, rows);
  }

  // One refresh with rows [top, top + 9] on screen.
  int step(int top, bool asked = false) { return follow_.step(running_, top, top + 9, asked); }

  DownloadList list_;
  RunningRows running_;
  ListFollow follow_;
};

TEST_F(ListFollowTest, RunningRowsFollowTheStatusCells) {
  set_status(3, 5, kStatusStarted);
  set_status(40, 41, kStatusRunning);
  EXPECT_EQ(running_.count(), 5);
  EXPECT_EQ(running_.first(), 3);
  set_status(3, 4, kStatusDone);
  set_status(5, 5, kStatusFailed);
  set_status(41, 41, kStatusExists);
  EXPECT_EQ(running_.count(), 1);
  EXPECT_EQ(running_.first(), 40);
  EXPECT_TRUE(running_.any_within(30, 40));
  EXPECT_FALSE(running_.any_within(41, 60));
  EXPECT_FALSE(running_.any_within(-1, -1));
  running_.clear();
  EXPECT_EQ(running_.first(), -1);
}

TEST_F(ListFollowTest, AViewShowingTransfersGoesWithThem) {
  set_status(0, 4, kStatusRunning);
  EXPECT_EQ(step(0), -1);
  set_status(0, 4, kStatusDone);
  set_status(5, 9, kStatusRunning);
  EXPECT_EQ(step(0), -1);  // still on screen
  set_status(5, 9, kStatusDone);
  set_status(30, 34, kStatusRunning);
  EXPECT_EQ(step(0), 30);
  // Between two transfers nothing runs; the view keeps following.
  set_status(30, 34, kStatusDone);
  EXPECT_EQ(step(30), -1);
  set_status(80, 80, kStatusStarted);
  EXPECT_EQ(step(30), 80);
}

TEST_F(ListFollowTest, AViewTheUserMovedStaysUnlessAsked) {
  set_status(0, 4, kStatusRunning);
  EXPECT_EQ(step(0), -1);
  // The user scrolls away between two refreshes.
  set_status(0, 4, kStatusDone);
  set_status(5, 9, kStatusRunning);
  EXPECT_EQ(step(200), -1);
  set_status(5, 9, kStatusDone);
  set_status(50, 54, kStatusRunning);
  EXPECT_EQ(step(200), -1);
  // ... or while nothing runs.
  EXPECT_EQ(step(50), -1);
  set_status(50, 54, kStatusDone);
  EXPECT_EQ(step(300), -1);
  set_status(60, 60, kStatusRunning);
  EXPECT_EQ(step(300), -1);
  // Asked to follow, it goes to the first running row.
  EXPECT_EQ(step(300, true), 60);
  EXPECT_EQ(step(60, true), -1);
  // Scrolling back to running rows makes it follow again without asking.
  set_status(70, 70, kStatusRunning);
  EXPECT_EQ(step(65), -1);
  set_status(60, 60, kStatusDone);
  set_status(70, 70, kStatusDone);
  set_status(90, 90, kStatusRunning);
  EXPECT_EQ(step(65), 90);
}

TEST_F(ListFollowTest, NothingRunningNothingMoves) {
  EXPECT_EQ(step(0, true), -1);
  EXPECT_EQ(follow_.step(running_, -1, -1, true), -1);
}

}  // namespace
}  // namespace pelmora
