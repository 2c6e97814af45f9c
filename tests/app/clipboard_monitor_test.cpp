/*
 * Tests the clipboard monitor's step against a fake clipboard. With watching on, step reads the
 * text through the supplied reader. When the text holds a video id it has not acted on, step
 * writes that id to both link settings and reports source 2 through the callback. The fixture
 * counts reads and records sources, so each test can check both what was read and what was
 * reported.
 */
#include "app/clipboard_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

class ClipboardMonitorTest : public ::testing::Test {
 protected:
  // Each test starts with watching on and both link boxes empty, so every expectation on the boxes
  // starts from "".
  void SetUp() override {
    settings_.update([](Settings& held) {
      held.window.watch_clipboard = true;
      held.window.parse_link.clear();
      held.window.parse_link2.clear();
    });
  }
  // Returns what the monitor's step returns: true only where a new id was written. The reader
  // lambda counts its calls so the monitoring-off test can prove the clipboard was never read.
  bool step() {
    return monitor_.step(
        settings_,
        [this] {
          ++reads_;
          return clipboard_;
        },
        [this](int source) { sources_.push_back(source); });
  }

  LiveSettings settings_;
  ClipboardMonitor monitor_;
  std::string clipboard_;
  int reads_ = 0;
  std::vector<int> sources_;
};

TEST_F(ClipboardMonitorTest, ANewIdGoesToBothLinkBoxesOnce) {
  // The expected link is 12 characters and keeps the lower case, so the trailing "g" of the first
  // id is not part of it.
  clipboard_ = "看看这个 bv1ab2CD3eF4g 视频, 还有 BV1PelThree1";
  EXPECT_TRUE(step());
  EXPECT_EQ(settings_.get().window.parse_link, "bv1ab2CD3eF4");  // as it stands, the first only
  EXPECT_EQ(settings_.get().window.parse_link2, "bv1ab2CD3eF4");
  EXPECT_EQ(sources_, std::vector<int>{2});

  EXPECT_FALSE(step());  // the same text again
  EXPECT_EQ(sources_.size(), 1u);

  clipboard_ = "no id here";
  EXPECT_FALSE(step());
  // Text without an id is still remembered as the last text, but the link boxes keep their earlier
  // id.
  EXPECT_EQ(monitor_.last_clipboard_text(), "no id here");
  EXPECT_EQ(settings_.get().window.parse_link, "bv1ab2CD3eF4");

  // The second id sat in the first text, but only the first id was taken then, so it counts as new
  // here.
  clipboard_ = "BV1PelThree1";
  EXPECT_TRUE(step());
  EXPECT_EQ(settings_.get().window.parse_link2, "BV1PelThree1");
  EXPECT_EQ(sources_, (std::vector<int>{2, 2}));
}

TEST_F(ClipboardMonitorTest, MonitoringOffDoesNotReadTheClipboard) {
  clipboard_ = "BV1PelOne001";
  settings_.update([](Settings& held) { held.window.watch_clipboard = false; });
  EXPECT_FALSE(step());
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(monitor_.last_clipboard_text(), "");
  EXPECT_TRUE(sources_.empty());

  settings_.update([](Settings& held) { held.window.watch_clipboard = true; });
  EXPECT_TRUE(step());
  EXPECT_EQ(reads_, 1);
}

TEST_F(ClipboardMonitorTest, HeadlessClipboardStartsNothing) {
  // An empty clipboard and a missing reader both return false and leave the link box empty, with
  // no callback given.
  EXPECT_FALSE(monitor_.step(settings_, [] { return std::string(); }, {}));
  EXPECT_FALSE(monitor_.step(settings_, {}, {}));
  EXPECT_EQ(settings_.get().window.parse_link, "");
}

}  // namespace
}  // namespace pelmora
