// The parse tab's info panel against the sample service.
#include "app/parse_and_show.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

// Reads an image fixture from the sample service's data directory under the source tree, so that
// picture controls can be compared byte for byte with what the service served.
std::string sample_image(const std::string& relative) {
  return test::read_file(std::string(PELMORA_SOURCE_DIR) + "/tools/sample_service/data/images/" +
                         relative);
}

// Each test starts a fresh sample service and gets an app context whose files live in the test's
// own temporary directory.
class ParseAndShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the service fails to start, the test aborts with its error before any parse runs.
    ASSERT_TRUE(service_.start()) << service_.error();
    // Points the context's requests at the sample service's hosts.
    test::use_service(ctx_, service_.hosts());
  }

  std::string text(const char* name) const { return ctx_.form.text(name); }

  SampleService service_;
  test::TempDir run_;
  // Declared after run_ because members are initialised in declaration order, so the temporary
  // directory exists before the context is built from its path.
  AppContext ctx_{run_.str()};
};

TEST_F(ParseAndShowTest, LinkBoxFillsEveryControlWithTheFirstPartsAddresses) {
  set_setting(ctx_.settings, ctl::kParseLink,
              "看看 https://www.bilibili.com/video/BV1PelThree1?p=2");
  // The link asks for p=2, yet the expected addresses below use the first part's cid.
  const ParseOutcome outcome = parse_and_show(ctx_, kParseSourceLinkBox);
  EXPECT_TRUE(outcome.found_id);
  EXPECT_EQ(outcome.bvid, sample::kThreePartBvid);
  EXPECT_EQ(outcome.lookup_error, "");

  const std::string origin = service_.origin();
  const std::vector<std::pair<const char*, std::string>> expected = {
      {ctl::kAid, "170001002"},
      {ctl::kCid, "[25800000011][25800000012][25800000013]"},
      {ctl::kVideoCount, "3"},
      {ctl::kVideoType, ""},
      {ctl::kUploaderName, "样例UP主"},
      {ctl::kUploaderId, "10001"},
      {ctl::kResolution, "1920x1080"},
      {ctl::kDownloadAddress,
       origin + "/video-files/170001002-25800000011.mp4?platform=html5&trid=pelmora"},
      {ctl::kDanmakuAddress, origin + "/x/v1/dm/list.so?oid=25800000011"},
      {ctl::kLikeCount, "8840"},
      {ctl::kCoinCount, "2210"},
      {ctl::kFavouriteCount, "3100"},
      {ctl::kShareCount, "410"},
      {ctl::kDanmakuCount, "1733"},
      {ctl::kReplyCount, "520"},
  };
  // Streaming the control name makes a failure show which control was wrong.
  for (const auto& [name, value] : expected) EXPECT_EQ(text(name), value) << name;
  // These texts come from fixture data, so the test only checks that they are not empty.
  for (const char* name :
       {ctl::kVideoPartition, ctl::kVideoTitle, ctl::kPublishTime, ctl::kVideoDescription}) {
    EXPECT_FALSE(text(name).empty()) << name;
  }
  EXPECT_EQ(ctx_.form.picture(ctl::kAvatarPicture), sample_image("face/up10001.jpg"));
  EXPECT_EQ(ctx_.form.picture(ctl::kCoverPicture), sample_image("archive/BV1PelThree1.jpg"));
  EXPECT_FALSE(ctx_.form.picture(ctl::kCoverPicture).empty());
  // Only the first part's play address was asked for, signed; the danmaku list never.
  const auto play = service_.requests_to("/x/player/wbi/playurl");
  ASSERT_EQ(play.size(), 1u);
  // The query lists its parameters in this fixed order up to wts, and the w_rid signature comes
  // after it.
  EXPECT_NE(play[0].target.find("avid=170001002&cid=25800000011&high_quality=1&otype=json&"
                                "platform=html5&qn=1&type=&wts="),
            std::string::npos);
  EXPECT_NE(play[0].target.find("&w_rid="), std::string::npos);
  // The unsigned play endpoint must not be asked as well.
  EXPECT_EQ(service_.count_requests("/x/player/playurl"), 0u);
  EXPECT_EQ(service_.count_requests("/x/v1/dm/list.so"), 0u);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora");
}

TEST_F(ParseAndShowTest, ClipboardTextShowsTheUploadersAvatarOfACoCreatedVideo) {
  // A different id in the box shows that the clipboard source ignores the box.
  set_setting(ctx_.settings, ctl::kParseLink, "BV1PelOne001");  // source 2 does not read the box
  const ParseOutcome outcome =
      parse_and_show(ctx_, kParseSourceClipboard, "两个: BV1PelStaff1 和 BV1PelThree1");
  EXPECT_EQ(outcome.bvid, sample::kStaffBvid);
  // A co-created video lists each uploader id joined by slashes, while the avatar is the first
  // uploader's.
  EXPECT_EQ(text(ctl::kUploaderId), "10001/10002/10003");
  EXPECT_EQ(ctx_.form.picture(ctl::kAvatarPicture), sample_image("face/up10001.jpg"));
}

TEST_F(ParseAndShowTest, TextWithoutAnIdOnlySaysParseFailed) {
  // An av-number link gives no BV id, so nothing is looked up.
  set_setting(ctx_.settings, ctl::kParseLink, "https://www.bilibili.com/video/av170001002");
  // A stale value shows that a text without an id leaves the controls as they were.
  ctx_.form.set_text(ctl::kAid, "earlier");
  const ParseOutcome outcome = parse_and_show(ctx_, kParseSourceLinkBox);
  EXPECT_FALSE(outcome.found_id);
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 解析失败");
  EXPECT_EQ(text(ctl::kAid), "earlier");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(ParseAndShowTest, FailedLookupLeavesEmptyValues) {
  set_setting(ctx_.settings, ctl::kParseLink, std::string(sample::kThreePartBvid));
  parse_and_show(ctx_, kParseSourceLinkBox);
  set_setting(ctx_.settings, ctl::kParseLink, std::string(sample::kUnknownBvid));
  // The first parse filled the controls, so this failed lookup can be seen clearing them.
  const ParseOutcome outcome = parse_and_show(ctx_, kParseSourceLinkBox);
  EXPECT_TRUE(outcome.found_id);
  EXPECT_EQ(outcome.lookup_error, "错误代码:-404");
  EXPECT_EQ(text(ctl::kAid), "");
  // After the failed lookup, counts fall back to "0" and texts to empty, while the danmaku address
  // keeps its prefix with an empty oid.
  EXPECT_EQ(text(ctl::kVideoCount), "0");
  EXPECT_EQ(text(ctl::kLikeCount), "0");
  EXPECT_EQ(text(ctl::kDownloadAddress), "");
  EXPECT_EQ(text(ctl::kDanmakuAddress), service_.origin() + "/x/v1/dm/list.so?oid=");
  EXPECT_TRUE(ctx_.form.picture(ctl::kCoverPicture).empty());
  EXPECT_TRUE(ctx_.form.picture(ctl::kAvatarPicture).empty());
  // The failed lookup adds no play request.
  EXPECT_EQ(service_.count_requests("/x/player/wbi/playurl"), 1u);  // the first parse only
}

TEST_F(ParseAndShowTest, ClipboardMonitorStartsTheParseWithTheClipboardText) {
  set_setting(ctx_.settings, ctl::kWatchClipboard, true);
  std::string clipboard = "复制了 BV1PelThree1 和 BV1PelOne001";
  ClipboardMonitor monitor;
  // The clipboard reader is a lambda over a local string, so the test decides what the clipboard
  // holds.
  const ClipboardParse parse = clipboard_parse(ctx_, [&clipboard] { return clipboard; });
  // Turning on the clipboard watch and giving step new text starts a parse job on that text.
  ASSERT_TRUE(monitor.step(ctx_.settings, parse.read, parse.start));
  // The box changes before the thread reads anything: source 2 keeps the clipboard's id.
  set_setting(ctx_.settings, ctl::kParseLink, "BV1PelOne001");
  // Waits up to 20000 ms for the background parse to finish.
  ASSERT_TRUE(ctx_.jobs.wait_idle(20000));
  // The clipboard's id is stored in parse_link2, apart from the link box.
  EXPECT_EQ(ctx_.settings.get().window.parse_link2, "BV1PelThree1");
  EXPECT_EQ(text(ctl::kAid), "170001002");
  // Unchanged clipboard text starts nothing.
  EXPECT_FALSE(monitor.step(ctx_.settings, parse.read, parse.start));  // the same text again
}

}  // namespace
}  // namespace pelmora
