/*
 * Checks DownloadList, the row store behind the download view. Cells are set and read by row and
 * column, and writes outside the list are dropped. take_changes hands out what changed since its
 * last call, exactly once. Each clear_rows changes the generation number, and set_cell_if writes
 * only while its generation is still current, so work queued before a clear cannot land in the new
 * rows. Two tests drive the list from several threads at once.
 */
#include "ui/download_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pelmora {
namespace {

TEST(DownloadList, ColumnsInCreationOrder) {
  EXPECT_EQ(kDownloadColumnTitles[kColumnNumber], "序号");
  EXPECT_EQ(kDownloadColumnTitles[kColumnStatus], "状态");
  EXPECT_EQ(kDownloadColumnTitles[kColumnTask], "");
  int total = 0;
  for (int width : kDownloadColumnWidths) total += width;
  // Ten widths in all, 626 pixels.
  EXPECT_EQ(total, 1 + 55 + 80 + 80 + 60 + 70 * 5);
}

TEST(DownloadList, AppendSetAndGet) {
  DownloadList list;
  EXPECT_EQ(list.row_count(), 0);
  EXPECT_EQ(list.append_row(), 0);
  EXPECT_EQ(list.append_row(), 1);
  EXPECT_EQ(list.row_count(), 2);
  for (int column = 0; column < kDownloadColumnCount; ++column) {
    EXPECT_EQ(list.get_cell(1, column), "");
  }
  list.set_cell(1, kColumnStatus, "完成");
  list.set_cell(0, kColumnStatus, "失败");
  EXPECT_EQ(list.get_cell(1, kColumnStatus), "完成");
  EXPECT_EQ(list.get_cell(0, kColumnStatus), "失败");

  // The task text is kept whole, however long.
  std::string task = R"({"aid":1,"目录路径":")" + std::string(20000, 'd') + "\"}";
  list.set_cell(0, kColumnTask, task);
  EXPECT_EQ(list.get_cell(0, kColumnTask), task);
}

TEST(DownloadList, CellsOutsideTheListAreIgnored) {
  DownloadList list;
  list.append_row();
  list.append_row();
  // The appends are drained first, so the last check sees only what the outside writes reported.
  list.take_changes();
  const struct {
    int row;
    int column;
  } outside[] = {{-1, 0}, {2, 0}, {100, 9}, {0, -1}, {0, 10}, {1, 1000}};
  for (const auto& cell : outside) {
    SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.column));
    list.set_cell(cell.row, cell.column, "x");
    EXPECT_FALSE(list.set_cell_if(list.generation(), cell.row, cell.column, "x"));
    EXPECT_EQ(list.get_cell(cell.row, cell.column), "");
  }
  EXPECT_EQ(list.row_count(), 2);
  EXPECT_TRUE(list.take_changes().rows.empty());
}

TEST(DownloadList, ClearStartsNumberingAgainAndGuardsOldWork) {
  DownloadList list;
  DownloadList::AppendedRow before = list.append_row_with_generation();
  list.append_row();
  list.set_cell(1, kColumnTitle, "old");
  // The generation is the one current when the row was added, so this guarded write lands.
  EXPECT_TRUE(list.set_cell_if(before.generation, before.index, kColumnStatus, "正在下载"));

  list.clear_rows();
  EXPECT_EQ(list.row_count(), 0);
  EXPECT_EQ(list.get_cell(1, kColumnTitle), "");
  EXPECT_NE(list.generation(), before.generation);

  DownloadList::AppendedRow after = list.append_row_with_generation();
  EXPECT_EQ(after.index, 0);
  EXPECT_EQ(after.generation, list.generation());
  // A report of the task queued before the clear names row 0 too.
  EXPECT_FALSE(list.set_cell_if(before.generation, 0, kColumnStatus, "完成"));
  EXPECT_EQ(list.get_cell(0, kColumnStatus), "");
  // The unguarded write lands where the old index now points.
  list.set_cell(0, kColumnStatus, "完成");
  EXPECT_EQ(list.get_cell(0, kColumnStatus), "完成");
  EXPECT_TRUE(list.set_cell_if(after.generation, 0, kColumnStatus, "失败"));
  EXPECT_EQ(list.get_cell(0, kColumnStatus), "失败");
}

TEST(DownloadList, ChangesAreDrainedOnce) {
  DownloadList list;
  DownloadList::Changes none = list.take_changes();
  EXPECT_FALSE(none.cleared || none.appended);
  EXPECT_EQ(none.scroll_to, -1);

  for (int i = 0; i < 3; ++i) list.append_row();
  list.set_cell(2, kColumnSpeed, "1.5 MB/S");
  list.set_cell(0, kColumnNumber, "1");
  list.set_cell(2, kColumnStatus, "正在下载");
  DownloadList::Changes changes = list.take_changes();
  EXPECT_TRUE(changes.appended);
  EXPECT_FALSE(changes.cleared);
  EXPECT_EQ(changes.row_count, 3);
  // Row 2 was written twice and row 0 once. Each changed row is listed once, in ascending order,
  // and scroll_to is the last appended row.
  EXPECT_EQ(changes.rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(changes.scroll_to, 2);

  list.set_cell(2, kColumnStatus, "正在下载");  // same text: nothing to repaint
  DownloadList::Changes again = list.take_changes();
  EXPECT_FALSE(again.appended);
  EXPECT_TRUE(again.rows.empty());
  EXPECT_EQ(again.scroll_to, -1);
  list.set_cell(1, kColumnStatus, "完成");
  EXPECT_EQ(list.take_changes().rows, (std::vector<int>{1}));

  list.set_cell(0, kColumnStatus, "完成");
  list.clear_rows();
  list.append_row();
  DownloadList::Changes cleared = list.take_changes();
  EXPECT_TRUE(cleared.cleared);
  EXPECT_TRUE(cleared.appended);
  EXPECT_EQ(cleared.row_count, 1);
  EXPECT_TRUE(cleared.rows.empty());  // row 0 of the old list is gone
  // scroll_to points at the row appended after the clear, index 0.
  EXPECT_EQ(cleared.scroll_to, 0);
}

TEST(DownloadListConcurrency, AppendsAndWritesFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kRowsEach = 300;
  DownloadList list;
  std::atomic<bool> done{false};
  std::thread drainer([&] {
    int last_count = 0;
    while (!done.load()) {
      DownloadList::Changes changes = list.take_changes();
      // With no clears, the count only grows, and every reported row lies inside the count
      // reported with it.
      EXPECT_GE(changes.row_count, last_count);
      for (int row : changes.rows) EXPECT_LT(row, changes.row_count);
      last_count = changes.row_count;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&list, t] {
      for (int i = 0; i < kRowsEach; ++i) {
        int row = list.append_row();
        list.set_cell(row, kColumnNumber, std::to_string(row + 1));
        list.set_cell(row, kColumnTask, std::to_string(t));
        // Reading back the number cell on the same thread checks that the thread sees its own
        // earlier write.
        list.set_cell(row, kColumnStatus, list.get_cell(row, kColumnNumber));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  done.store(true);
  drainer.join();

  ASSERT_EQ(list.row_count(), kThreads * kRowsEach);
  std::vector<int> per_thread(kThreads, 0);
  for (int row = 0; row < list.row_count(); ++row) {
    EXPECT_EQ(list.get_cell(row, kColumnNumber), std::to_string(row + 1));
    EXPECT_EQ(list.get_cell(row, kColumnStatus), std::to_string(row + 1));
    // Each thread's 300 rows are all present: rows from different threads interleave, but none is
    // lost or overwritten.
    ++per_thread[std::stoi(list.get_cell(row, kColumnTask))];
  }
  for (int count : per_thread) EXPECT_EQ(count, kRowsEach);
}

TEST(DownloadListConcurrency, GuardedWritesNeverCrossAClear) {
  DownloadList list;
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&list] {
      for (int i = 0; i < 400; ++i) {
        DownloadList::AppendedRow added = list.append_row_with_generation();
        std::this_thread::yield();
        // The yield widens the gap between append and write, so a clear can fall in between. The
        // stale generation must then make the write a no-op.
        list.set_cell_if(added.generation, added.index, kColumnTask,
                         "g" + std::to_string(added.generation));
      }
    });
  }
  std::thread clearer([&] {
    for (int i = 0; i < 50 && !done.load(); ++i) {
      list.clear_rows();
      std::this_thread::yield();
    }
  });
  for (auto& writer : writers) writer.join();
  done.store(true);
  clearer.join();

  const std::string current = "g" + std::to_string(list.generation());
  for (int row = 0; row < list.row_count(); ++row) {
    std::string cell = list.get_cell(row, kColumnTask);
    // A write made with an older generation would leave its own g-number here, so only the current
    // one may appear.
    EXPECT_TRUE(cell.empty() || cell == current) << "row " << row << " holds " << cell;
  }
}

}  // namespace
}  // namespace pelmora
