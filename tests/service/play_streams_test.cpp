// The play answer read into tracks (a full answer of a premium account, and
// the shapes the service also sends), and the play call with its fallbacks
// against a loopback stand-in for the API host.
#include "service/play_streams.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "service/fetch_play_streams.h"
#include "service/stream_choice.h"
#include "tests/support/quick_session.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

// The parse test and the fetch tests both use this one stored answer, so the 11 video tracks
// asserted in each come from the same file.
std::string full_answer() {
  return test::read_file(std::string(PELMORA_SOURCE_DIR) +
                         "/tests/service/data/play_dash_answer.json");
}

// Reads the stored answer field by field, then feeds the parsed tracks to choose_streams with and
// without a ceiling.
TEST(ParsePlayStreams, FullAnswerOfAPremiumAccount) {
  const std::string text = full_answer();
  ASSERT_FALSE(text.empty());
  const PlayStreams streams = parse_play_streams(text);
  // An answer that has DASH tracks leaves the single-file list empty.
  ASSERT_EQ(streams.video.size(), 11u);
  EXPECT_TRUE(streams.single_file_urls.empty());

  // The tests index tracks by position, so they rely on the parse keeping the answer's order: the
  // first entry is the 4K one and the last is quality 16.
  const VideoTrack& uhd = streams.video[0];
  EXPECT_EQ(uhd.quality, 120);
  EXPECT_EQ(uhd.codec, 12);
  EXPECT_EQ(uhd.bandwidth, 9510000);
  EXPECT_EQ(uhd.width, 3840);
  EXPECT_EQ(uhd.height, 2160);
  EXPECT_EQ(uhd.frame_rate, "29.970");
  EXPECT_EQ(uhd.codecs, "hev1.1.6.L153.90");
  // The main address, then the backups; both spellings name the same ones.
  ASSERT_EQ(uhd.urls.size(), 3u);
  EXPECT_TRUE(uhd.urls[0].starts_with("https://cn-gdfs-cm-01-01.bilivideo.com/upgcxcode/"));
  EXPECT_NE(uhd.urls[0].find("-100029.m4s?e="), std::string::npos);
  EXPECT_NE(uhd.urls[0].find("&uparams=e,uipk,nbs"), std::string::npos);  // \u0026 decoded
  EXPECT_TRUE(uhd.urls[1].starts_with("https://upos-sz-mirrorcos.bilivideo.com/"));
  EXPECT_TRUE(uhd.urls[2].starts_with("https://upos-sz-mirrorali.bilivideo.com/"));
  // The last track's backup list is null, so its address list holds only the main address.
  EXPECT_EQ(streams.video.back().quality, 16);
  EXPECT_EQ(streams.video.back().urls.size(), 1u);  // backupUrl null

  // A multiset makes the check independent of the order of the audio tracks, while still catching
  // a missing or repeated id.
  std::multiset<int> ids;
  for (const AudioTrack& audio : streams.audio) ids.insert(audio.id);
  EXPECT_EQ(ids, (std::multiset<int>{30216, 30232, 30280, 30250, 30251}));
  for (const AudioTrack& audio : streams.audio) {
    SCOPED_TRACE(audio.id);
    EXPECT_EQ(audio.urls.size(), 2u);
    // The kind comes from the id here: 30251 is the flac track, 30250 the dolby one, and every
    // other id is AAC.
    if (audio.id == 30251) {
      EXPECT_EQ(audio.kind, AudioKind::kFlac);
      EXPECT_EQ(audio.codecs, "fLaC");
    } else if (audio.id == 30250) {
      EXPECT_EQ(audio.kind, AudioKind::kDolby);
      EXPECT_EQ(audio.codecs, "ec-3");
    } else {
      EXPECT_EQ(audio.kind, AudioKind::kAac);
    }
  }

  // The record string packs quality, codec, audio id, width and height. With no ceiling the pick
  // is the 4K HEVC track with the flac audio.
  const StreamChoice best = choose_streams(streams, kNoCeiling, kDefaultCodecOrder);
  EXPECT_EQ(best.record(), "q=120;c=12;a=30251;w=3840;h=2160");
  EXPECT_EQ(best.description(), "4K HEVC 3840x2160");
  EXPECT_EQ(best.video_urls, uhd.urls);
  // A ceiling of 80 drops 120, 116 and 112, so the pick moves to the 1920x1080 track at codec 7
  // while the audio choice stays 30251.
  EXPECT_EQ(choose_streams(streams, 80, kDefaultCodecOrder).record(),
            "q=80;c=7;a=30251;w=1920;h=1080");
}

TEST(ParsePlayStreams, OtherShapesOfTheAnswer) {
  // Snake-case keys only, null lists, no flac or dolby.
  const PlayStreams snake = parse_play_streams(
      R"({"code":0,"data":{"dash":{"video":[{"id":64,"base_url":"https://v/1.m4s",)"
      R"("backup_url":["https://w/1.m4s","https://v/1.m4s"],"frame_rate":"25","codecid":7},)"
      R"({"id":32,"baseUrl":"","codecid":7},{"baseUrl":"https://v/0.m4s","codecid":7}],)"
      R"("audio":null,"flac":null,"dolby":{"type":0,"audio":null}}}})");
  // Of the three video entries, the second has an empty address and the third has no id, so only
  // the first is kept.
  ASSERT_EQ(snake.video.size(), 1u);  // without an address or a quality: left out
  // The backup list repeats the main address. The parsed list keeps it once, with the main address
  // first.
  EXPECT_EQ(snake.video[0].urls, (std::vector<std::string>{"https://v/1.m4s", "https://w/1.m4s"}));
  EXPECT_EQ(snake.video[0].frame_rate, "25");
  // A null audio list and a dolby object with null audio both add no tracks.
  EXPECT_TRUE(snake.audio.empty());

  // No dash: the single file and its backups.
  const PlayStreams single = parse_play_streams(
      R"({"code":0,"data":{"quality":64,"format":"mp4720","durl":[{"order":1,)"
      R"("url":"https://f/1.mp4?a=1\u0026b=2","backup_url":["https://g/1.mp4"]}]}})");
  EXPECT_FALSE(single.has_dash());
  EXPECT_EQ(single.single_file_urls,
            (std::vector<std::string>{"https://f/1.mp4?a=1&b=2", "https://g/1.mp4"}));
  EXPECT_EQ(single.single_file_quality, 64);

  // Answers of some videos name the object "result".
  EXPECT_EQ(parse_play_streams(R"({"code":0,"result":{"dash":{"video":[{"id":80,)"
                               R"("baseUrl":"https://v/2.m4s","codecid":12}]}}})")
                .video.size(),
            1u);

  // Each of these yields an empty result: empty text, text that is not JSON, a nonzero code, a
  // dash object and a durl list that are both empty, and a top-level array.
  for (const char* nothing : {"", "not json", R"({"code":-404,"message":"啥都木有","data":null})",
                              R"({"code":0,"data":{"dash":{"video":[]},"durl":[]}})", "[1,2]"}) {
    EXPECT_TRUE(parse_play_streams(nothing).empty()) << nothing;
  }
}

// The fetch tests tell the signed call from the unsigned one only by these two paths.
constexpr char kSignedPath[] = "/x/player/wbi/playurl";
constexpr char kUnsignedPath[] = "/x/player/playurl";
// SetUp serves this at the nav path. It carries a not-logged-in code, yet its data still holds the
// two image addresses.
constexpr char kNavAnswer[] =
    R"({"code":-101,"message":"账号未登录","data":{"isLogin":false,"wbi_img":{)"
    R"("img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
    R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})";
// The html5 answer reports quality 80 and the DASH call's own durl reports 32, so the tests can
// tell which single file the fetch returned.
constexpr char kHtml5Answer[] =
    R"({"code":0,"data":{"quality":80,"durl":[{"url":"https://f/html5.mp4"}]}})";
constexpr char kDurlOnlyAnswer[] =
    R"({"code":0,"data":{"quality":32,"durl":[{"url":"https://f/pc.mp4"}]}})";

// Splits the query after the first ? at each &, into a set so order doesn't matter. For example,
// "/p?a=1&b=2" gives {"a=1","b=2"}. A target without ? gives an empty set, and "/p?a=1&" also
// yields an empty piece.
std::set<std::string> query_pieces(const std::string& target) {
  std::set<std::string> pieces;
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos)
    return pieces;
  std::size_t start = mark + 1;
  // The loop runs while start is less than or equal to the size, so a trailing empty piece is
  // still collected.
  while (start <= target.size()) {
    std::size_t end = target.find('&', start);
    if (end == std::string::npos)
      end = target.size();
    pieces.insert(target.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A request counts as the html5 call when its target holds platform=html5 anywhere, on either
// path.
bool is_html5(const RecordedRequest& request) {
  return request.target.find("platform=html5") != std::string::npos;
}

class FetchPlayStreamsTest : public ::testing::Test {
 protected:
  // The HTTP layer is set up once for the whole suite, before any session is made.
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    ServiceSessionOptions options = test::quick_session_options();
    const std::string origin = server_.url("");
    // Every host field points at the one server, so every call the fetch makes lands there and is
    // recorded, whichever host it picks.
    options.hosts = {origin, origin, origin, origin, origin};
    // A single 1 ms retry delay keeps the failing cases fast.
    options.retry_delays_ms = {1};
    session_ = std::make_unique<ServiceSession>(options);
    // The root and nav paths get fixed answers before each test. The play paths are left to
    // answer().
    server_.set_response("/", RawResponse::ok("<html></html>"));
    server_.set_response("/x/web-interface/nav", RawResponse::ok(kNavAnswer));
  }

  // Answers by path and by whether the call asks for the html5 file.
  void answer(RawResponse signed_dash, RawResponse unsigned_dash, RawResponse html5) {
    // The handler copies the three responses. It checks html5 first, so an html5 call gets the
    // html5 answer whichever path it uses.
    server_.set_handler([=](const RecordedRequest& request) {
      if (is_html5(request))
        return html5;
      return request.path() == kSignedPath ? signed_dash : unsigned_dash;
    });
  }

  // Filters the recorded requests by exact path and by whether they asked for html5, so the tests
  // can count each kind of call apart.
  std::vector<RecordedRequest> calls(std::string_view path, bool html5) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server_.requests()) {
      if (request.path() == path && is_html5(request) == html5)
        found.push_back(request);
    }
    return found;
  }

  // The fixed aid and cid here are the values the query checks look for.
  PlayStreamsResult fetch(int ceiling = kNoCeiling) {
    return fetch_play_streams(*session_, session_->options().hosts, "170001", "25800000012",
                              ceiling);
  }

  // Members are destroyed in reverse order, so the session goes before the server it talks to.
  RawHttpServer server_;
  std::unique_ptr<ServiceSession> session_;
};

// Runs twice: with no ceiling the call must ask qn=127, and with a ceiling of 80 it must ask
// qn=80.
TEST_F(FetchPlayStreamsTest, SignedDashCallAsksForEveryFormatUnderTheCeiling) {
  answer(RawResponse::ok(full_answer()), RawResponse::with_status(500),
         RawResponse::with_status(500));
  for (const auto& [ceiling, qn] :
       std::vector<std::pair<int, std::string>>{{kNoCeiling, "qn=127"}, {80, "qn=80"}}) {
    // Clearing the record makes each round count only its own calls.
    server_.clear_requests();
    const PlayStreamsResult result = fetch(ceiling);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.streams.video.size(), 11u);
    EXPECT_EQ(result.error, "");
    const std::vector<RecordedRequest> signed_calls = calls(kSignedPath, false);
    ASSERT_EQ(signed_calls.size(), 1u);
    const std::set<std::string> pieces = query_pieces(signed_calls[0].target);
    // Each expected parameter must appear exactly once, whatever order the signed query puts them
    // in.
    for (const std::string piece : {"avid=170001", "cid=25800000012", qn.c_str(), "fnval=4048",
                                    "fnver=0", "fourk=1", "otype=json"})
      EXPECT_EQ(pieces.count(piece), 1u) << piece;
    // The signature arrives as a later parameter, after the ones the call itself sets.
    EXPECT_NE(signed_calls[0].target.find("&w_rid="), std::string::npos);
    // When the signed DASH call succeeds, neither the unsigned call nor the html5 call is made.
    EXPECT_TRUE(calls(kUnsignedPath, false).empty());
    EXPECT_TRUE(calls(kSignedPath, true).empty());
  }
}

// Three kinds of signed-call failure (a refusal code in the body, a 412 page and a 502) must each
// lead to exactly one unsigned call.
TEST_F(FetchPlayStreamsTest, UnsignedCallWhenTheSignedOneFails) {
  struct Case {
    const char* name;
    RawResponse signed_answer;
  };
  const std::vector<Case> cases = {
      {"signature refused", RawResponse::ok(R"({"code":-352,"message":"-352"})")},
      {"intercepted", RawResponse::with_status(412, "<html></html>")},
      {"server error", RawResponse::with_status(502)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clear_requests();
    // The html5 answer is a 500 so that only the unsigned DASH answer can supply the tracks.
    answer(c.signed_answer, RawResponse::ok(full_answer()), RawResponse::with_status(500));
    // A ceiling of 116 shows up as qn=116. The exact target pins the parameter order and shows
    // that the unsigned call carries no signature.
    const PlayStreamsResult result = fetch(116);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.streams.has_dash());
    EXPECT_EQ(calls(kSignedPath, false).size(), 1u);  // not waited out
    const std::vector<RecordedRequest> unsigned_calls = calls(kUnsignedPath, false);
    ASSERT_EQ(unsigned_calls.size(), 1u);
    EXPECT_EQ(unsigned_calls[0].target,
              "/x/player/playurl?avid=170001&cid=25800000012&qn=116&fnval=4048&fnver=0&fourk=1"
              "&otype=json");
  }
}

TEST_F(FetchPlayStreamsTest, SingleFileWhenTheAnswerHasNoDash) {
  // Today's html5 file first, with the quality it comes in.
  answer(RawResponse::ok(kDurlOnlyAnswer), RawResponse::with_status(500),
         RawResponse::ok(kHtml5Answer));
  // The signed DASH answer has only a durl, so the fetch also makes the html5 call on the signed
  // path, and that answer's file and quality win.
  PlayStreamsResult result = fetch();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_FALSE(result.streams.has_dash());
  EXPECT_EQ(result.streams.single_file_urls, std::vector<std::string>{"https://f/html5.mp4"});
  // A single file gives codec 7 with no audio and no size in the record.
  EXPECT_EQ(choose_streams(result.streams, kNoCeiling, kDefaultCodecOrder).record(),
            "q=80;c=7;a=0;w=0;h=0");
  EXPECT_EQ(calls(kSignedPath, true).size(), 1u);

  // No html5 file either: the DASH call's own single file.
  server_.clear_requests();
  // The html5 call now answers -404, so the result falls back to the DASH call's own durl at
  // quality 32.
  answer(RawResponse::ok(kDurlOnlyAnswer), RawResponse::with_status(500),
         RawResponse::ok(R"({"code":-404,"message":"啥都木有"})"));
  result = fetch();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.streams.single_file_urls, std::vector<std::string>{"https://f/pc.mp4"});
  EXPECT_EQ(result.streams.single_file_quality, 32);
}

// When every answer is a -404, the error is the service's own message.
TEST_F(FetchPlayStreamsTest, FailureSaysWhy) {
  const RawResponse missing = RawResponse::ok(R"({"code":-404,"message":"啥都木有"})");
  answer(missing, missing, missing);
  PlayStreamsResult result = fetch();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, "啥都木有");

  // The signed call fails with 500 and the unsigned one with 503. The error reports the 503 of the
  // unsigned call.
  answer(RawResponse::with_status(500), RawResponse::with_status(503),
         RawResponse::with_status(500));
  EXPECT_EQ(fetch().error, "服务回答 HTTP 503");

  // The hosts are copied before the server stops, and the call is then made directly, so the only
  // failure left is the connection itself.
  const ServiceHosts hosts = session_->options().hosts;
  server_.stop();
  result = fetch_play_streams(*session_, hosts, "1", "2", kNoCeiling);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, "无法连接服务");
}

}  // namespace
}  // namespace pelmora
