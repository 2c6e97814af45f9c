/*
 * Checks StatusLine: the title is "Pelmora", followed by " - " and the message when the message is
 * non-empty, even a lone space. The observer runs only when the message actually changes, and it
 * is called after the lock is released, so it can read the title back.
 */
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(StatusLine, TitleForEachMessage) {
  StatusLine status;
  EXPECT_EQ(status.status_title(), "Pelmora");
  const struct {
    const char* message;
    const char* title;
  } cases[] = {
      {"解析失败", "Pelmora - 解析失败"},
      {"正在下载:1  剩余任务:0", "Pelmora - 正在下载:1  剩余任务:0"},
      {"", "Pelmora"},
      {"上传头像完成，成功：3      失败：0", "Pelmora - 上传头像完成，成功：3      失败：0"},
      {" ", "Pelmora -  "},
  };
  for (const auto& c : cases) {
    // The same StatusLine is reused, so each case also shows that the title follows the latest
    // message.
    status.show_status(c.message);
    EXPECT_EQ(status.status_title(), c.title) << c.message;
  }
}

TEST(StatusLine, ObserverRunsAfterRealChangesOutsideTheLock) {
  StatusLine status;
  std::vector<std::string> shown;
  // Reading the title back from the observer would deadlock under the lock.
  status.set_observer([&] { shown.push_back(status.status_title()); });
  status.show_status("正在刷新影片弹幕...");
  // A repeated message is not a change and calls no observer, and going back to empty notifies
  // once.
  status.show_status("正在刷新影片弹幕...");
  status.show_status("");
  status.show_status("");
  EXPECT_EQ(shown, (std::vector<std::string>{"Pelmora - 正在刷新影片弹幕...", "Pelmora"}));
}

}  // namespace
}  // namespace pelmora
