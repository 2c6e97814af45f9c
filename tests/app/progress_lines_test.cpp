// The texts and lines of the command line's progress.
#include "app/progress_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/progress_texts.h"
#include "web/display_width.h"

namespace pelmora {
namespace {

// The byte rows pin where units step up. 12645/1024 is about 12.35, shown as "12.3 KB".
// 1048524/1024 is about 1023.95 and still shows as "1023.9 KB". 1048525/1024 would round to
// 1024.0, so the next unit is used instead. Negative counts show as zero.
TEST(ProgressTexts, NumbersAsShortTexts) {
  const std::vector<std::pair<int64_t, std::string>> bytes = {
      {-5, "0 B"},           {0, "0 B"},
      {1023, "1023 B"},      {1024, "1.0 KB"},
      {12645, "12.3 KB"},    {1048524, "1023.9 KB"},
      {1048525, "1.0 MB"},  // not "1024.0 KB"
      {1572864, "1.5 MB"},   {3LL << 30, "3.0 GB"},
      {5LL << 40, "5.0 TB"},
  };
  for (const auto& [value, text] : bytes) EXPECT_EQ(format_bytes(value), text) << value;
  EXPECT_EQ(format_speed(1536.0), "1.5 KB/s");
  EXPECT_EQ(format_speed(-1.0), "0 B/s");

  // Under ten seconds one decimal is kept and cut, not rounded: 9999 gives "9.9s". From ten
  // seconds whole seconds are cut: 59999 gives "59s". 3720000 ms is 62 minutes, so "1h02m". 100
  // hours and more collapse to ">99h", and a negative time shows "--".
  const std::vector<std::pair<int64_t, std::string>> durations = {
      {-1, "--"},         {0, "0.0s"},           {430, "0.4s"},       {9999, "9.9s"},
      {10000, "10s"},     {59999, "59s"},        {65000, "1m05s"},    {3599000, "59m59s"},
      {3720000, "1h02m"}, {359999000, "99h59m"}, {360000000, ">99h"},
  };
  for (const auto& [ms, text] : durations) EXPECT_EQ(format_duration(ms), text) << ms;

  // 1000 bytes left at 500 bytes a second give 2000 ms. A zero speed or nothing left both give -1,
  // which format_duration shows as "--".
  EXPECT_EQ(time_left_ms(1000, 500.0), 2000);
  EXPECT_EQ(time_left_ms(1000, 0.0), -1);  // nothing arrives: unknown, not forever
  EXPECT_EQ(time_left_ms(0, 500.0), -1);

  // Percent texts are padded to four columns so lines stay aligned, and fractions are cut, not
  // rounded.
  EXPECT_EQ(format_percent(-1), " --%");
  EXPECT_EQ(format_percent(0), "  0%");
  EXPECT_EQ(format_percent(0.999), " 99%");  // only a whole part says 100
  EXPECT_EQ(format_percent(1), "100%");

  // The width counts the brackets, so 12 leaves 10 cells. Half fills 5 with '=' and puts the '>'
  // head after them. A full bar has no head, and a negative fraction leaves the bar empty.
  EXPECT_EQ(progress_bar(0, 12), "[          ]");
  EXPECT_EQ(progress_bar(0.5, 12), "[=====>    ]");
  EXPECT_EQ(progress_bar(1, 12), "[==========]");
  EXPECT_EQ(progress_bar(-1, 5), "[   ]");
}

// 3 MB of 12 MB is 25%. The 9 MB left at 1.5 MB/s give the "ETA 6.0s" the line tests look for.
PartView running_part(std::string title, std::string part) {
  PartView view;
  view.number = 3;
  view.title = std::move(title);
  view.part = std::move(part);
  view.status = "正在下载";
  view.stage = PartStage::kRunning;
  view.transfer.started = true;
  view.transfer.total = 12 << 20;
  view.transfer.downloaded = 3 << 20;
  view.transfer.speed = 1536.0 * 1024;
  view.size = view.transfer.total;
  return view;
}

TEST(ProgressLines, ARunningTransferOnAWideTerminal) {
  const PartView part = running_part("样例三P视频：通关实况", "第一集 开始");
  // With 12 parts the number is padded to the width of the count, as "[ 3/12]".
  const ProgressFields fields = transfer_fields(part, 12);
  // At 119 columns the bar has 20 cells, of which 25% is five '='. The line is padded with spaces
  // to the full width.
  EXPECT_EQ(fit_progress_line(fields, 119, display_width(fields.name)),
            "[ 3/12] 样例三P视频：通关实况 第一集 开始  [=====>              ]  25%"
            "     3.0 MB/12.0 MB    1.5 MB/s  ETA 6.0s  ");
  // Narrower, the bar gives up columns before the name does.
  const std::string narrower = fit_progress_line(fields, 110, display_width(fields.name));
  EXPECT_NE(narrower.find(fields.name + "  [====>            ]  25%"), std::string::npos)
      << narrower;
  // The narrower line is also padded to exactly the width asked for.
  EXPECT_EQ(display_width(narrower), 110);
}

// Every line fits the terminal, whole characters only; the name gets what
// the numbers leave and the numbers give way before the name gets too short.
TEST(ProgressLines, LinesFitEveryWidth) {
  // Plain ASCII, wide CJK characters, full-width letters and an emoji make display columns differ
  // from bytes. An empty part name and a one-character title cover the short extremes.
  const std::vector<PartView> parts = {
      running_part("Speedrun any% in under two hours, commentary", "part 1"),
      running_part("样例三P视频：通关实况，一口气打完全部关卡", "第一集 开始"),
      running_part("演示：ｆｕｌｌ ｗｉｄｔｈ 🎬 家常菜教程", ""),
      running_part("短", "P1"),
  };
  for (const PartView& part : parts) {
    const ProgressFields fields = transfer_fields(part, 5);
    const int name_columns = display_width(fields.name);
    // Widths run from 1 column, where even the lead is cut, up to room for everything.
    for (int columns : {1, 8, 20, 30, 40, 50, 60, 79, 99, 119, 159, 199}) {
      const std::string line = fit_progress_line(fields, columns, name_columns);
      SCOPED_TRACE(std::to_string(columns) + " " + line);
      EXPECT_LE(display_width(line), columns);
      // printable_text leaving the line unchanged shows that no multibyte character was cut in
      // half.
      EXPECT_EQ(printable_text(line), line);  // no character cut in half
      // The lead "[3/5] " takes 6 columns, and at narrow widths only a cut prefix of it is
      // expected.
      EXPECT_TRUE(line.starts_with(cut_to_width("[3/5] ", columns)));
      const int room = columns - 6;  // after the lead
      // The name may shrink to 12 columns, or to its own width if it is shorter, before any number
      // is dropped.
      const int least = std::min(name_columns, 12);
      const bool has_bar = line.find("[=") != std::string::npos;
      const bool has_sizes = line.find("3.0 MB/12.0 MB") != std::string::npos;
      const bool has_speed = line.find("1.5 MB/s") != std::string::npos;
      const bool has_time = line.find("ETA 6.0s") != std::string::npos;
      // The percent shows once the room holds that least name plus 6 columns. For the title "短" (2
      // columns), least is 2, so 20 columns have it and 8 do not.
      EXPECT_EQ(line.find(" 25%") != std::string::npos, room >= least + 6);
      // The bar appears only from 60 columns beyond the least name, and it is the first number to
      // go.
      EXPECT_EQ(has_bar, room >= least + 60);
      // The numbers give way in turn: the bar, the sizes, the speed, the time left.
      EXPECT_TRUE(!has_bar || has_sizes);
      EXPECT_TRUE(!has_sizes || has_speed);
      EXPECT_TRUE(!has_speed || has_time);
      // Once the full name and every number fit, the bar must follow the whole name.
      if (room >= name_columns + 60) {
        EXPECT_NE(line.find(fields.name + "  [="), std::string::npos) << "room for everything";
      }
    }
  }
}

// Both lines are given the widest name's width, so the shorter name is padded. Their " 25%" then
// starts at the same column.
TEST(ProgressLines, NamesOfLinesShownTogetherLineUp) {
  const ProgressFields wide = transfer_fields(running_part("演示：三集动画短片", "上集"), 5);
  const ProgressFields narrow = transfer_fields(running_part("短", "P1"), 5);
  const int name_columns = display_width(wide.name);
  const std::string first = fit_progress_line(wide, 119, name_columns);
  const std::string second = fit_progress_line(narrow, 119, name_columns);
  EXPECT_EQ(display_width(first.substr(0, first.find(" 25%"))),
            display_width(second.substr(0, second.find(" 25%"))));
}

// The existing part counts its size, the running one its total, and the failed one only the 200
// bytes it got. The waiting part is estimated as the mean of the sizes known, (1000 + 3000) / 2 =
// 2000, which leaves the failed part out.
TEST(ProgressLines, TotalsCountWhatIsKnownAndEstimateTheRest) {
  std::vector<PartView> parts(4);
  parts[0].stage = PartStage::kEnded;
  parts[0].status = "已存在";
  parts[0].size = 1000;
  parts[1] = running_part("a", "");
  parts[1].transfer.total = parts[1].size = 3000;
  parts[1].transfer.downloaded = 1000;
  parts[1].transfer.speed = 500;
  parts[2].stage = PartStage::kEnded;  // failed after 200 bytes: holds nothing back
  parts[2].status = "失败";
  parts[2].transfer.started = true;
  parts[2].transfer.downloaded = 200;
  const RunTotals totals = run_totals(parts);  // parts[3] waits: estimated as the mean
  EXPECT_EQ(totals.parts, 4);
  EXPECT_EQ(totals.ended, 2);
  EXPECT_EQ(totals.running, 1);
  EXPECT_EQ(totals.downloaded, 1000 + 1000 + 200);
  EXPECT_EQ(totals.total, 1000 + 3000 + 200 + 2000);
  EXPECT_TRUE(totals.estimated);
  // 2200 bytes is about 2.15 KB and 6200 is about 6.05 KB. The estimate is marked with "~". The
  // 4000 bytes left at 500 bytes a second take 8.0s.
  const ProgressFields fields = total_fields(totals);
  EXPECT_EQ(fields.name, "Total 2/4 done");
  EXPECT_EQ(fields.sizes, "2.1 KB/~6.1 KB");
  EXPECT_EQ(fields.time_left, "8.0s");
}

TEST(ProgressLines, LinesOfPartsThatStartAndEnd) {
  PartView part = running_part("标题", "P1");
  part.transfer.start_total = 12645;
  // A start line shows the size known at start. A resume also shows the bytes already in hand.
  EXPECT_EQ(started_line(part, 5), "[3/5] 开始下载 标题 P1  12.3 KB");
  part.transfer.start_downloaded = 4096;
  EXPECT_EQ(started_line(part, 5), "[3/5] 开始下载 标题 P1  12.3 KB, resuming at 4.0 KB");

  part.stage = PartStage::kEnded;
  part.status = "完成";
  part.transfer.total = part.transfer.downloaded = part.size = 12645;
  part.transfer.elapsed_ms = 1500;
  // A finished part shows its size and the elapsed time. A failed one shows downloaded/total and
  // then its error after a colon.
  EXPECT_EQ(ended_line(part, 5), "[3/5] 完成 标题 P1  12.3 KB in 1.5s");

  part.status = "失败";
  part.transfer.downloaded = 2048;
  part.error = "transport: HTTP 200, 2048/12645 bytes, cut_mid_body";
  EXPECT_EQ(ended_line(part, 5),
            "[3/5] 失败 标题 P1  2.0 KB/12.3 KB in 1.5s: transport: HTTP 200, 2048/12645 bytes, "
            "cut_mid_body");

  // A part with no transfer, as one already on disk, shows only its size with no time.
  PartView exists;
  exists.number = 1;
  // The escape byte is dropped from the line, and the rest of the title is kept as printable text.
  exists.title = "标题\x1b[2J";  // a title never moves the cursor
  exists.status = "已存在";
  exists.size = 12645;
  EXPECT_EQ(ended_line(exists, 5), "[1/5] 已存在 标题 [2J  12.3 KB");
}

}  // namespace
}  // namespace pelmora
