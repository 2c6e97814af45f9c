#include "app/clipboard_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/control_names.h"
#include "ui/form_defaults.h"

namespace pelmora {
namespace {

class ClipboardMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apply_initial_contents(form_);
    form_.set_checked(ctl::kWatchClipboard, true);
    form_.set_text(ctl::kParseLink, "");
    form_.set_text(ctl::kParseLink2, "");
  }
  bool step() {
    return monitor_.step(
        form_,
        [this] {
          ++reads_;
          return clipboard_;
        },
        [this](int source) { sources_.push_back(source); });
  }

  Form form_;
  ClipboardMonitor monitor_;
  std::string clipboard_;
  int reads_ = 0;
  std::vector<int> sources_;
};

TEST_F(ClipboardMonitorTest, ANewIdGoesToBothLinkBoxesOnce) {
  clipboard_ = "看看这个 bv1ab2CD3eF4g 视频, 还有 BV1PelThree1";
  EXPECT_TRUE(step());
  EXPECT_EQ(form_.text(ctl::kParseLink), "bv1ab2CD3eF4");  // as it stands, the first only
  EXPECT_EQ(form_.text(ctl::kParseLink2), "bv1ab2CD3eF4");
  EXPECT_EQ(sources_, std::vector<int>{2});

  EXPECT_FALSE(step());  // the same text again
  EXPECT_EQ(sources_.size(), 1u);

  clipboard_ = "no id here";
  EXPECT_FALSE(step());
  EXPECT_EQ(monitor_.last_clipboard_text(), "no id here");
  EXPECT_EQ(form_.text(ctl::kParseLink), "bv1ab2CD3eF4");

  clipboard_ = "BV1PelThree1";
  EXPECT_TRUE(step());
  EXPECT_EQ(form_.text(ctl::kParseLink2), "BV1PelThree1");
  EXPECT_EQ(sources_, (std::vector<int>{2, 2}));
}

TEST_F(ClipboardMonitorTest, MonitoringOffDoesNotReadTheClipboard) {
  clipboard_ = "BV1PelOne001";
  form_.set_checked(ctl::kWatchClipboard, false);
  EXPECT_FALSE(step());
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(monitor_.last_clipboard_text(), "");
  EXPECT_TRUE(sources_.empty());

  form_.set_checked(ctl::kWatchClipboard, true);
  EXPECT_TRUE(step());
  EXPECT_EQ(reads_, 1);
}

TEST_F(ClipboardMonitorTest, HeadlessClipboardStartsNothing) {
  EXPECT_FALSE(monitor_.step(form_, [] { return std::string(); }, {}));
  EXPECT_FALSE(monitor_.step(form_, {}, {}));
  EXPECT_EQ(form_.text(ctl::kParseLink), "");
}

}  // namespace
}  // namespace pelmora
