/*
 * Checks ColumnFill on the download list's ten columns. fit spreads whatever room the other
 * columns leave between the two filler columns. drag trades width with a neighbour, or with the
 * fillers. kept_widths round-trips a layout. The eight non-filler columns add up to 466, so at
 * 1000 pixels the fillers get 534, which is 267 each.
 */
#include "ui/column_fill.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pelmora {
namespace {

// The download list's shape: a fixed one-pixel column 0, fillers 2 and 3.
constexpr int kLeast = 30;
const std::vector<int> kFirstWidths = {1, 55, 80, 80, 60, 70, 70, 70, 70, 70};

ColumnFill download_columns() {
  return ColumnFill(kFirstWidths, 2, 3, {0}, kLeast);
}

int total(const ColumnFill& fill) {
  return std::accumulate(fill.widths().begin(), fill.widths().end(), 0);
}

TEST(ColumnFill, FillersTakeTheRoomTheOthersLeave) {
  ColumnFill fill = download_columns();
  fill.fit(1000);
  EXPECT_EQ(fill.widths(), (std::vector<int>{1, 55, 267, 267, 60, 70, 70, 70, 70, 70}));
  EXPECT_EQ(total(fill), 1000);

  // Narrower: the fillers give, never below the least width; past that the
  // columns are wider than the room.
  fill.fit(600);
  EXPECT_EQ(fill.widths()[2] + fill.widths()[3], 600 - 466);
  fill.fit(400);
  EXPECT_EQ(fill.widths()[2], kLeast);
  EXPECT_EQ(fill.widths()[3], kLeast);
  // At 400 the fillers would get -66, so each is held at 30 and the columns total 526, more than
  // the room.
  EXPECT_EQ(total(fill), 466 + 2 * kLeast);

  // Their share survives the squeeze.
  fill.fit(1000);
  // Their one-to-one split is kept, so going back to 1000 gives 267 again, not what the squeeze
  // left.
  EXPECT_EQ(fill.widths()[2], 267);
}

TEST(ColumnFill, DraggedColumnTradesWithItsNeighbour) {
  // Each case starts from the 1000-pixel layout. Column 6 to 150 needs 80: column 7 gives 40 (down
  // to 30), and each filler gives 20, leaving 247 each. Column 3 to 300 pushes column 4 from 60 to
  // 30 and takes the last 3 from the title, leaving 264.
  const struct {
    const char* what;
    int column;
    int width;
    std::vector<int> widths;
  } cases[] = {
      {"narrower: the neighbour widens", 4, 40, {1, 55, 267, 267, 40, 90, 70, 70, 70, 70}},
      {"wider: the neighbour gives", 5, 100, {1, 55, 267, 267, 60, 100, 40, 70, 70, 70}},
      {"wider than the neighbour can give: the fillers give the rest",
       6,
       150,
       {1, 55, 247, 247, 60, 70, 150, 30, 70, 70}},
      {"below the least width: held there", 7, 5, {1, 55, 267, 267, 60, 70, 70, 30, 110, 70}},
      {"the last column trades with the fillers",
       9,
       170,
       {1, 55, 217, 217, 60, 70, 70, 70, 70, 170}},
      {"the title pushes against part alone", 2, 367, {1, 55, 367, 167, 60, 70, 70, 70, 70, 70}},
      {"part pushes against the column after it",
       3,
       300,
       {1, 55, 264, 300, 30, 70, 70, 70, 70, 70}},
      {"the first column pushes the title", 1, 100, {1, 100, 222, 267, 60, 70, 70, 70, 70, 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnFill fill = download_columns();
    fill.fit(1000);
    EXPECT_TRUE(fill.drag(c.column, c.width));
    EXPECT_EQ(fill.widths(), c.widths);
  }
}

TEST(ColumnFill, FixedColumnsAndStrangersDoNotChange) {
  ColumnFill fill = download_columns();
  fill.fit(1000);
  const std::vector<int> before = fill.widths();
  EXPECT_FALSE(fill.drag(0, 200));
  EXPECT_FALSE(fill.drag(10, 200));
  EXPECT_FALSE(fill.drag(-1, 200));
  EXPECT_EQ(fill.widths(), before);
}

TEST(ColumnFill, DraggedShareHoldsAsTheRoomChanges) {
  ColumnFill fill = download_columns();
  fill.fit(1000);
  // The fillers become 401 and 133. At 1466 they share 1000, and 1000 × 401 / 534 rounds to 751,
  // leaving 249.
  fill.drag(2, 401);  // title 401, part 133: three to one
  fill.fit(1466);
  EXPECT_EQ(fill.widths()[2], 751);
  EXPECT_EQ(fill.widths()[3], 249);
}

TEST(ColumnFill, KeptWidthsComeBackAndFit) {
  ColumnFill first = download_columns();
  first.fit(1000);
  first.drag(2, 401);
  first.drag(8, 50);
  const std::vector<int> kept = first.kept_widths();
  // One width fewer than there are columns is kept.
  ASSERT_EQ(kept.size(), 9u);

  ColumnFill again = download_columns();
  EXPECT_TRUE(again.set_kept_widths(kept));
  again.fit(1000);
  EXPECT_EQ(again.widths(), first.widths());
  // A wider window next time: the titles take the extra, in the kept share.
  again.fit(1400);
  EXPECT_EQ(again.widths()[8], 50);
  EXPECT_EQ(again.widths()[9], 90);
  EXPECT_EQ(total(again), 1400);

  ColumnFill other = download_columns();
  EXPECT_FALSE(other.set_kept_widths({55, 80}));
  // A list of the wrong length is refused. Widths below the least are raised to 30, while column 0
  // keeps its one pixel.
  EXPECT_TRUE(other.set_kept_widths({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(other.widths()[1], kLeast);
  EXPECT_EQ(other.widths()[0], 1);
}

}  // namespace
}  // namespace pelmora
