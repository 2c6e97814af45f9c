// The video-info lookup: reading the service's answer into a VideoInfo, its
// failures, and the avatar store against the sample service.
#include "service/video_info.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

// A service answer around the given "data" members.
std::string answer(const std::string& data_members) {
  // The caller passes members without braces; this wraps them as the data of a code-0 answer.
  return R"({"code":0,"message":"0","ttl":1,"data":{)" + data_members + "}}";
}

TEST(VideoInfoAnswer, ReadsPartsAsAlignedPairs) {
  // A name holding brackets must not shift names against cids; a page
  // without a cid leaves an empty pair in place.
  const VideoInfo info =
      video_info_from_answer(answer(R"("bvid":"BV1x","aid":113400000000004,"videos":4,"pages":[)"
                                    R"({"cid":25800000011,"part":"[上]篇","duration":61},)"
                                    R"({"cid":25800000012,"part":"中]["},)"
                                    R"({"cid":25800000013,"part":"下"},{"part":"缺"}])"));
  ASSERT_TRUE(info.error_text.empty()) << info.error_text;
  EXPECT_EQ(info.aid, "113400000000004");
  EXPECT_EQ(info.part_count, 4);
  ASSERT_EQ(info.parts.size(), 4u);
  EXPECT_EQ(info.parts[0].cid, "25800000011");
  EXPECT_EQ(info.parts[0].name, "[上]篇");
  EXPECT_EQ(info.parts[1].cid, "25800000012");
  EXPECT_EQ(info.parts[1].name, "中][");
  EXPECT_EQ(info.parts[2].name, "下");
  EXPECT_TRUE(info.parts[3].cid.empty());
  // Both strings wrap each part in brackets in page order. A page without a cid adds [] so that
  // both keep four entries.
  EXPECT_EQ(info.cid_list, "[25800000011][25800000012][25800000013][]");
  EXPECT_EQ(info.part_names, "[[上]篇][中][][下][缺]");
  // The duration is taken from the first page only.
  EXPECT_EQ(info.first_part_seconds, "61");

  const VideoInfo one =
      video_info_from_answer(answer(R"("videos":1,"pages":[{"cid":7,"part":"P1","duration":5}])"));
  EXPECT_EQ(one.cid_list, "[7]");
  EXPECT_EQ(one.part_names, "[P1]");
  ASSERT_EQ(one.parts.size(), 1u);
}

// "videos" is only the service's word: the pages present are what is read,
// so an answer claiming two billion parts costs no more than its pages.
TEST(VideoInfoAnswer, PartsFollowThePagesWhateverVideosSays) {
  struct Case {
    std::string members;
    int part_count;
    std::vector<std::string> cids;
  };
  const std::string two_pages = R"("pages":[{"cid":1,"part":"a"},{"cid":2,"part":"b"}])";
  // part_count is videos clamped to int: 1e15 becomes 2147483647, while 1e300 and -5 become 0. In
  // every case the parts follow the pages array, and missing or empty pages give one part with an
  // empty cid.
  const std::vector<Case> cases = {
      {R"("videos":2000000000,)" + two_pages, 2000000000, {"1", "2"}},
      {R"("videos":1e15,)" + two_pages, 2147483647, {"1", "2"}},
      {R"("videos":1e300,)" + two_pages, 0, {"1", "2"}},
      {R"("videos":-5,)" + two_pages, 0, {"1", "2"}},
      {R"("videos":1,)" + two_pages, 1, {"1", "2"}},
      {R"("videos":3,"pages":[])", 3, {""}},
      {R"("videos":3)", 3, {""}},
  };
  for (const Case& c : cases) {
    const VideoInfo info = video_info_from_answer(answer(c.members));
    ASSERT_TRUE(info.error_text.empty()) << c.members;
    EXPECT_EQ(info.part_count, c.part_count) << c.members;
    std::vector<std::string> cids;
    for (const VideoPart& part : info.parts) cids.push_back(part.cid);
    EXPECT_EQ(cids, c.cids) << c.members;
  }
}

TEST(VideoInfoAnswer, TextMembersHoldPlainText) {
  // Unicode and backslash escapes in strings are decoded.
  const VideoInfo info = video_info_from_answer(answer(
      R"("bvid":"BV1q","tname":"日\u5e38","title":"a\"b \u0026 c","pic":"http://x/p.jpg",)"
      R"("desc":"第一行\n第二行\r\n第三行\r","dynamic":"动态\n下一行",)"
      R"("owner":{"mid":10001,"name":"A\\B","face":"http://x/a.jpg"},)"
      R"("dimension":{"width":1920,"height":1080},)"
      R"("stat":{"like":1520,"coin":310,"favorite":480,"share":52,"reply":96,"danmaku":233,"dislike":0},)"
      R"("videos":1,"pages":[{"cid":1,"part":"P1"}])"));
  EXPECT_EQ(info.bvid, "BV1q");
  EXPECT_EQ(info.category, "日常");
  EXPECT_EQ(info.title, "a\"b & c");
  EXPECT_EQ(info.cover_url, "http://x/p.jpg");
  // Both LF and CR LF become CR LF, and a trailing CR is dropped.
  EXPECT_EQ(info.description, "第一行\r\n第二行\r\n第三行");
  EXPECT_EQ(info.dynamic_text, "动态\r\n下一行");
  EXPECT_EQ(info.creator_names, "A\\B");
  EXPECT_EQ(info.creator_mids, "10001");
  EXPECT_EQ(info.creator_faces, "http://x/a.jpg");
  // dimension is written as width, 'x', height.
  EXPECT_EQ(info.dimension, "1920x1080");
  EXPECT_EQ(info.likes, 1520);
  EXPECT_EQ(info.coins, 310);
  EXPECT_EQ(info.favourites, 480);
  EXPECT_EQ(info.shares, 52);
  EXPECT_EQ(info.replies, 96);
  EXPECT_EQ(info.danmaku_count, 233);
  EXPECT_EQ(info.dislikes, 0);
  EXPECT_FALSE(info.video_type);
}

// The id names the series folder, its tvshow.nfo and the subtitle header: one
// that is no plain id counts as missing (the add then goes by its link's id).
TEST(VideoInfoAnswer, AnIdThatIsNoPlainIdCountsAsMissing) {
  // Each id contains something that could leave a folder name or a header line: a dot path, an
  // ampersand, a slash, a leading blank, an escaped line break or full-width characters.
  for (const std::string bvid : {"..", "BV1&x=1", "BV1/..", " BV1q", "BV1q\\r\\n", "ＢＶ１"}) {
    const VideoInfo info = video_info_from_answer(
        answer(R"("bvid":")" + bvid + R"(","title":"t","pages":[{"cid":1,"part":"P1"}])"));
    // The bad id is blanked while the rest of the answer is still read and no error is set.
    EXPECT_TRUE(info.error_text.empty()) << bvid;
    EXPECT_EQ(info.bvid, "") << bvid;
    EXPECT_EQ(info.title, "t") << bvid;
  }
}

TEST(VideoInfoAnswer, CoCreatorsFollowTheUploader) {
  const std::string owner = R"("owner":{"mid":1,"name":"A","face":"fa"},)";
  // When staff is present it is read in order: names and mids are joined by '/', faces by '|', and
  // each creator keeps its role title, empty when absent.
  const VideoInfo three = video_info_from_answer(answer(
      owner +
      R"("staff":[{"mid":1,"name":"A","face":"fa","title":"UP主"},)"
      R"({"mid":2,"name":"B","face":"fb","title":"剪辑"},{"mid":3,"name":"C","face":"fc"}])"));
  EXPECT_EQ(three.creator_names, "A/B/C");
  EXPECT_EQ(three.creator_mids, "1/2/3");
  EXPECT_EQ(three.creator_faces, "fa|fb|fc");
  ASSERT_EQ(three.creators.size(), 3u);
  EXPECT_EQ(three.creators[2].face, "fc");
  EXPECT_EQ(three.creators[0].title, "UP主");
  EXPECT_EQ(three.creators[1].title, "剪辑");
  EXPECT_EQ(three.creators[2].title, "");

  const VideoInfo single =
      video_info_from_answer(answer(owner + R"("staff":[{"mid":1,"name":"A","face":"fa"}])"));
  EXPECT_EQ(single.creator_names, "A");
  EXPECT_EQ(single.creator_faces, "fa");
  EXPECT_EQ(single.creators[0].title, "");
}

// Sets TZ for its lifetime, then restores the earlier value, or unsets TZ if there was none.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    set(zone);
  }
  ~ScopedTimeZone() { set(old_ ? old_->c_str() : nullptr); }

 private:
  static void set(const char* zone) {
    if (zone == nullptr)
      unsetenv("TZ");
    else
      setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ after each change.
    tzset();
  }
  std::optional<std::string> old_;
};

TEST(VideoInfoAnswer, PublishTimeIsChinaTimeWhateverTheLocalZone) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // The expected text is UTC+8: 0 seconds is 08:00, -28800 is midnight, and one second less falls
  // on the previous day.
  const Case cases[] = {
      {0, "1970-01-01 08:00:00"},
      {1704067200, "2024-01-01 08:00:00"},  // midnight UTC
      {1704124799, "2024-01-01 23:59:59"},
      {1709222400, "2024-03-01 00:00:00"},  // day after 29 February
      {-28800, "1970-01-01 00:00:00"},
      {-28801, "1969-12-31 23:59:59"},
  };
  // The cases run in UTC, in New York and in Asia/Shanghai (the nullptr entry), so a result taken
  // from the local zone would fail in at least one of them.
  for (const char* zone : {"UTC", "America/New_York", static_cast<const char*>(nullptr)}) {
    ScopedTimeZone scoped(zone == nullptr ? "Asia/Shanghai" : zone);
    for (const Case& c : cases) {
      EXPECT_EQ(china_time_text(c.seconds), c.text) << c.seconds;
      const VideoInfo info =
          video_info_from_answer(answer(R"("pubdate":)" + std::to_string(c.seconds)));
      EXPECT_EQ(info.publish_time, c.text);
    }
  }
  {
    // With TZ unset the result is still UTC+8.
    ScopedTimeZone scoped(nullptr);
    EXPECT_EQ(china_time_text(0), "1970-01-01 08:00:00");
  }
}

TEST(VideoInfoAnswer, FailuresGiveTheErrorTextAndNothingElse) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The -412 answer shows the service's message, while -404 gets the fixed prefix followed by its
  // code. A string code is echoed with its quotes, and a missing code, an empty body, HTML or cut
  // JSON give the bare prefix.
  const std::vector<Case> cases = {
      {R"({"code":-412,"message":"请求被拦截","data":{"bvid":"BV1x"}})", "请求被拦截"},
      {R"({"code":-404,"message":"啥都木有","ttl":1})", "错误代码:-404"},
      {R"({"code":"0","data":{"bvid":"BV1x"}})", "错误代码:\"0\""},
      {R"({"message":"0","data":{"bvid":"BV1x"}})", "错误代码:"},
      {"", "错误代码:"},
      {"<html>502 Bad Gateway</html>", "错误代码:"},
      {R"({"code":0,"data":{"bvid":)", "错误代码:"},
  };
  // On failure even a present data object is ignored: no id, parts or creators are filled.
  for (const Case& c : cases) {
    const VideoInfo info = video_info_from_answer(c.body);
    EXPECT_EQ(info.error_text, c.error) << c.body;
    EXPECT_TRUE(info.bvid.empty());
    EXPECT_TRUE(info.parts.empty());
    EXPECT_TRUE(info.creators.empty());
  }
}

class VideoLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every lookup in these tests goes to the sample service, so it must be running first.
    ASSERT_TRUE(service_.start()) << service_.error();
    options_.hosts = {service_.origin(), service_.origin(), service_.origin(), service_.origin()};
    options_.avatar_dir = dir_ / "头像";
    ServiceSessionOptions manners = test::quick_session_options();
    manners.hosts = options_.hosts;
    session_ = std::make_unique<ServiceSession>(std::move(manners));
    // options_ holds a raw pointer into session_, so session_ must outlive every lookup made with
    // options_.
    options_.session = session_.get();
  }
  // Avatar files are named by creator name and stored as .jpg under the avatar folder.
  std::string avatar(const std::string& name) const { return dir_ / ("头像/" + name + ".jpg"); }
  // The bytes the sample service serves for a creator's face, read from the sample data.
  std::string face_bytes(const std::string& mid) const {
    return test::read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/images/face/up" + mid + ".jpg");
  }

  SampleService service_;
  test::TempDir dir_;
  std::unique_ptr<ServiceSession> session_;
  VideoLookupOptions options_;
};

TEST_F(VideoLookupTest, ReadsTheSampleVideosAndStoresEveryAvatar) {
  const VideoInfo one = lookup_video(sample::kOnePartBvid, options_);
  ASSERT_TRUE(one.error_text.empty()) << one.error_text;
  EXPECT_EQ(one.bvid, sample::kOnePartBvid);
  EXPECT_EQ(one.aid, sample::kOnePartAid);
  EXPECT_EQ(one.cid_list, "[" + std::string(sample::kOnePartCid) + "]");
  EXPECT_EQ(one.cover_url, service_.origin() + "/bfs/archive/BV1PelOne001.jpg");
  // The sample publish time shows in UTC+8 like the parsed answers above.
  EXPECT_EQ(one.publish_time, "2021-02-03 17:47:58");

  const VideoInfo staff = lookup_video(sample::kStaffBvid, options_);
  ASSERT_TRUE(staff.error_text.empty()) << staff.error_text;
  EXPECT_EQ(staff.creator_names, "样例UP主/合作者乙/合作者丙");
  EXPECT_EQ(staff.creator_mids, "10001/10002/10003");
  // Each staff member's avatar is stored byte for byte as the service sent it.
  EXPECT_EQ(test::read_file(avatar("样例UP主")), face_bytes("10001"));
  EXPECT_EQ(test::read_file(avatar("合作者乙")), face_bytes("10002"));
  EXPECT_EQ(test::read_file(avatar("合作者丙")), face_bytes("10003"));

  // Present avatars are not fetched again.
  service_.clear_requests();
  // A second lookup of the staff video, run after clearing the request log, shows whether any face
  // is fetched again.
  lookup_video(sample::kStaffBvid, options_);
  EXPECT_EQ(service_.count_requests("/bfs/face/"), 0u);

  const VideoInfo title = lookup_video(sample::kTitleBvid, options_);
  EXPECT_EQ(title.title, "第3期 他说\"时间就是金钱\" & 2024年回顾");
  EXPECT_EQ(title.aid, sample::kTitleAid);
  const VideoInfo epoch = lookup_video(sample::kEpochBvid, options_);
  EXPECT_EQ(epoch.publish_time, "1970-01-01 08:00:00");
  EXPECT_EQ(epoch.creator_names, "样例UP主");  // a one-element staff adds nothing
}

TEST_F(VideoLookupTest, RefusedAndFailingLookups) {
  service_.set_fault("/x/web-interface/view", {.kind = FaultKind::kRefuse});
  // The refusal fault on the view endpoint shows the service's message.
  EXPECT_EQ(lookup_video(sample::kOnePartBvid, options_).error_text, "请求被拦截");
  // A risk-control code still refused after the waits shows the service's message.
  service_.set_fault("/x/web-interface/view",
                     {.kind = FaultKind::kServiceError, .code = -352, .message = "风控校验失败"});
  EXPECT_EQ(lookup_video(sample::kOnePartBvid, options_).error_text, "风控校验失败");
  service_.set_fault("/x/web-interface/view", {.kind = FaultKind::kServiceError, .code = 62002});
  const VideoInfo gone = lookup_video(sample::kOnePartBvid, options_);
  // Code 62002 fills error_text with the prefix and also keeps the bare code in error_code.
  EXPECT_EQ(gone.error_text, "错误代码:62002");
  EXPECT_EQ(gone.error_code, "62002");
  service_.set_fault("/x/web-interface/view", {.kind = FaultKind::kEmptyBody});
  EXPECT_EQ(lookup_video(sample::kOnePartBvid, options_).error_text, "错误代码:");
  service_.clear_faults();
  // An unknown id with no faults gives the prefix and -404.
  EXPECT_EQ(lookup_video(sample::kUnknownBvid, options_).error_text, "错误代码:-404");
  // No failed lookup creates the avatar folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "头像"));
}

TEST_F(VideoLookupTest, FailedAvatarFetchesWriteNothingAndAreTriedAgain) {
  // The three fault kinds are HTTP error status, empty body and cut body. With each of them the
  // lookup still succeeds but stores no avatar.
  for (FaultKind kind : {FaultKind::kHttpStatus, FaultKind::kEmptyBody, FaultKind::kCutBody}) {
    service_.set_fault("/bfs/face/", {.kind = kind});
    const VideoInfo info = lookup_video(sample::kStaffBvid, options_);
    EXPECT_TRUE(info.error_text.empty());  // the lookup itself succeeds
    EXPECT_FALSE(std::filesystem::exists(avatar("样例UP主"))) << static_cast<int>(kind);
    EXPECT_FALSE(std::filesystem::exists(avatar("合作者丙")));
  }
  service_.clear_faults();
  // With the faults cleared, the missing avatars are fetched and stored on this lookup.
  lookup_video(sample::kStaffBvid, options_);
  EXPECT_EQ(test::read_file(avatar("合作者丙")), face_bytes("10003"));
  // No temporary file is left beside the avatars.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_ / "头像"))
    ++entries;
  // Three entries match the staff video's three creators.
  EXPECT_EQ(entries, 3);
}

}  // namespace
}  // namespace pelmora
