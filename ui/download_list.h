// The list of download tasks as a plain model: rows of ten text cells,
// appended one at a time and removed only all together. Column 0 holds the
// row's whole task text; column 1 its number (index + 1), written by the
// caller.
//
// Any thread may call any operation; each one is atomic under the model's own
// innermost lock. Callers that keep a row and its queued task together hold
// the list lock around several calls. A row or column that does not exist is
// no error: writes to it do nothing and reads give "".
//
// Views drain take_changes() on the UI thread and refresh only what it names.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

inline constexpr int kDownloadColumnCount = 10;

enum DownloadColumn : int {
  kColumnTask = 0,
  kColumnNumber = 1,
  kColumnTitle = 2,
  kColumnPart = 3,
  kColumnQuality = 4,
  kColumnSize = 5,
  kColumnDownloaded = 6,
  kColumnTime = 7,
  kColumnSpeed = 8,
  kColumnStatus = 9,
};

inline constexpr std::array<std::string_view, kDownloadColumnCount> kDownloadColumnTitles = {
    "", "序号", "标题", "part", "清晰度", "大小", "下载", "时间", "速度", "状态"};
// Pixels; column 0 is 1 wide so the task text stays out of sight.
inline constexpr std::array<int, kDownloadColumnCount> kDownloadColumnWidths = {1,  55, 80, 80, 60,
                                                                                70, 70, 70, 70, 70};
inline constexpr int kDownloadRowHeight = 38;
inline constexpr std::string_view kDownloadListFont = "微软雅黑";
inline constexpr int kDownloadHeaderFontSize = 14;  // bold, black
inline constexpr int kDownloadCellFontSize = 12;

class DownloadList {
 public:
  struct AppendedRow {
    int index = 0;
    std::uint64_t generation = 0;
  };

  // What changed since the previous take_changes().
  struct Changes {
    bool cleared = false;   // clear_rows ran: reload everything
    bool appended = false;  // rows were added at the end
    int row_count = 0;      // rows at the moment of the take
    std::vector<int> rows;  // rows whose cells changed, ascending, all < row_count
    int scroll_to = -1;     // the newest appended row to make visible, or -1
  };

  // Appends a row of empty cells and returns its index (the count before).
  int append_row();
  // The same, with the generation the row belongs to, read under one lock.
  AppendedRow append_row_with_generation();
  void set_cell(int row, int column, std::string text);
  // Writes only while no clear_rows has run since `generation` was read, so
  // work started for an earlier list never lands in a later row. True when the
  // cell exists and the generation matches.
  bool set_cell_if(std::uint64_t generation, int row, int column, std::string text);
  std::string get_cell(int row, int column) const;
  int row_count() const;
  // Removes every row; the next append_row returns 0 and generation() grows.
  void clear_rows();
  std::uint64_t generation() const;

  Changes take_changes();

 private:
  using Row = std::array<std::string, kDownloadColumnCount>;

  bool exists(int row, int column) const;
  void store(int row, int column, std::string text);

  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  std::uint64_t generation_ = 0;
  std::vector<bool> dirty_;
  std::vector<int> changed_rows_;
  bool cleared_ = false;
  bool appended_ = false;
  int scroll_to_ = -1;
};

}  // namespace pelmora
