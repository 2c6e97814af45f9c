// The sample service's today rules: browser identity, signed calls, refused
// old calls, rate limits and refusal switches.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "service/wbi_signer.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

constexpr const char* kBrowser = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/143.0.0.0";

class SampleServiceTodayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    ServiceRules rules;
    rules.today_mode = true;
    service_.set_rules(rules);
  }

  httplib::Result get(const std::string& target, bool identity = true,
                      const char* agent = kBrowser) const {
    httplib::Client client(service_.origin());
    client.set_read_timeout(10);
    httplib::Headers headers = {{"User-Agent", agent}};
    if (identity)
      headers.emplace("Cookie", "buvid3=" + std::string(sample::kBuvid3));
    return client.Get(target.c_str(), headers);
  }
  SampleJson get_json(const std::string& target) const {
    const auto result = get(target);
    return result ? SampleJson::parse(result->body, nullptr, false) : SampleJson();
  }
  std::string signed_target(const std::string& path, QueryParams params) const {
    return path + "?" +
           wbi_signed_query(std::move(params),
                            wbi_mixin_key(sample::kWbiImgKey, sample::kWbiSubKey), 1702204169);
  }

  SampleService service_;
};

TEST_F(SampleServiceTodayTest, IdentityCallsAnswerWithoutIdentity) {
  const auto page = get("/", false);
  ASSERT_TRUE(page);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("buvid3=" + std::string(sample::kBuvid3)),
            std::string::npos);

  const auto finger = get("/x/frontend/finger/spi", false);
  ASSERT_TRUE(finger);
  EXPECT_EQ(SampleJson::parse(finger->body)["data"]["b_3"], sample::kBuvid3);

  const auto nav = get("/x/web-interface/nav", false);
  ASSERT_TRUE(nav);
  const SampleJson answer = SampleJson::parse(nav->body);
  EXPECT_EQ(answer["code"], -101);
  const WbiKeys keys = wbi_keys_from_nav(nav->body);
  EXPECT_EQ(keys.img_key, sample::kWbiImgKey);
  EXPECT_EQ(keys.sub_key, sample::kWbiSubKey);
}

TEST_F(SampleServiceTodayTest, CallsWithoutBrowserIdentityAreRefused) {
  const std::string view = "/x/web-interface/view?bvid=" + std::string(sample::kOnePartBvid);
  struct Case {
    bool cookie;
    const char* agent;
    int status;
  };
  const Case cases[] = {{false, kBrowser, 412},
                        {true, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)", 412},
                        {true, kBrowser, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent);
    const auto result = get(view, c.cookie, c.agent);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    const SampleJson answer = SampleJson::parse(result->body);
    EXPECT_EQ(answer["code"], c.status == 200 ? 0 : -412);
    if (c.status != 200) {
      EXPECT_EQ(answer["message"], "请求被拦截");
    }
  }
}

TEST_F(SampleServiceTodayTest, OldCallsAndPagesAreRefusedWhileTheirSuccessorsAnswer) {
  EXPECT_EQ(get_json("/x/space/arc/search?mid=10001&ps=30&pn=1")["code"], -799);
  EXPECT_EQ(get("/video/" + std::string(sample::kTitleBvid))->status, 412);

  const SampleJson tags =
      get_json("/x/web-interface/view/detail/tag?bvid=" + std::string(sample::kTitleBvid));
  ASSERT_EQ(tags["code"], 0);
  ASSERT_EQ(tags["data"].size(), 2u);
  EXPECT_EQ(tags["data"][0]["tag_name"], "生活");
  EXPECT_EQ(tags["data"][1]["tag_name"], "日常");

  const SampleJson archives =
      get_json("/x/series/recArchivesByKeywords?mid=10075&keywords=&ps=30&pn=3");
  ASSERT_EQ(archives["code"], 0);
  ASSERT_EQ(archives["data"]["archives"].size(), 15u);
  EXPECT_EQ(archives["data"]["page"]["total"], 75);

  httplib::Client client(service_.origin());
  const auto head = client.Head("/video-files/170001001-25800000001.mp4");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  const std::string file = "/video-files/170001001-25800000001.mp4?size=1000";
  const auto ranged =
      client.Get(file, {{"Range", "bytes=0-0"}, {"Referer", service_.origin() + "/"}});
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->get_header_value("Content-Range"), "bytes 0-0/1000");
  // Files go only to pages of the video site.
  for (const std::string& referer : {std::string(), std::string("https://example.org/")}) {
    const auto refused = client.Get(file, {{"Range", "bytes=0-0"}, {"Referer", referer}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << referer;
  }
}

// The picture hosts check the browser and the page it comes from; neither
// they nor the file hosts are the service's own, so a cookie is refused.
TEST_F(SampleServiceTodayTest, PicturesAndFilesServeBrowserPagesWithoutCookies) {
  const std::string page = service_.origin() + "/";
  const std::string cookie = "buvid3=" + std::string(sample::kBuvid3);
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  const std::string cover = "/bfs/archive/BV1PelOne001.jpg";
  const std::string face = "/bfs/face/up10001.jpg";
  const std::string file = "/video-files/170001001-25800000001.mp4";
  const std::vector<Case> cases = {
      {cover, {{"User-Agent", kBrowser}, {"Referer", page}}, 200},
      {face, {{"User-Agent", kBrowser}, {"Referer", page}}, 200},
      {cover, {{"Referer", page}}, 403},  // httplib's own User-Agent
      {cover,
       {{"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}, {"Referer", page}},
       403},
      {face, {{"User-Agent", kBrowser}}, 403},
      {face, {{"User-Agent", kBrowser}, {"Referer", "https://example.org/"}}, 403},
      {cover, {{"User-Agent", kBrowser}, {"Referer", page}, {"Cookie", cookie}}, 403},
      {file, {{"User-Agent", kBrowser}, {"Referer", page}}, 200},
      {file, {{"User-Agent", kBrowser}, {"Referer", page}, {"Cookie", cookie}}, 403},
  };
  httplib::Client client(service_.origin());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i) + ": " + cases[i].path);
    const auto result = client.Get(cases[i].path, cases[i].headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, cases[i].status);
  }
}

TEST_F(SampleServiceTodayTest, SignedCallsCheckTheirDigest) {
  const QueryParams listing = {{"mid", "10075"}, {"ps", "30"}, {"pn", "1"}, {"keyword", ""}};
  const SampleJson good = get_json(signed_target("/x/space/wbi/arc/search", listing));
  ASSERT_EQ(good["code"], 0);
  EXPECT_EQ(good["data"]["page"]["count"], 75);
  EXPECT_EQ(good["data"]["list"]["vlist"].size(), 30u);

  const QueryParams play = {{"avid", std::string(sample::kOnePartAid)},
                            {"cid", std::string(sample::kOnePartCid)},
                            {"qn", "16"}};
  EXPECT_EQ(get_json(signed_target("/x/player/wbi/playurl", play))["code"], 0);

  std::string tampered = signed_target("/x/space/wbi/arc/search", listing);
  tampered.replace(tampered.find("pn=1"), 4, "pn=2");
  for (const std::string& target :
       {tampered, std::string("/x/player/wbi/playurl?avid=170001001&cid=25800000001")}) {
    SCOPED_TRACE(target);
    const SampleJson refused = get_json(target);
    EXPECT_EQ(refused["code"], -352);
    EXPECT_FALSE(refused["data"]["v_voucher"].get<std::string>().empty());
  }
}

TEST_F(SampleServiceTodayTest, RefusalSwitchesAndRateLimit) {
  const std::string view = "/x/web-interface/view?bvid=" + std::string(sample::kOnePartBvid);
  ServiceRules rules = service_.rules();
  rules.refusal_burst = 2;
  service_.set_rules(rules);
  EXPECT_EQ(get(view)->status, 412);
  EXPECT_EQ(get(view)->status, 412);
  EXPECT_EQ(get_json(view)["code"], 0);

  rules.refusal_burst = 0;
  rules.refuse_always = true;
  service_.set_rules(rules);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get_json(view)["code"], -412);

  // Ten calls in a row cannot all fall in separate seconds with a limit of two.
  rules.refuse_always = false;
  rules.calls_per_second = 2;
  service_.set_rules(rules);
  EXPECT_EQ(get_json(view)["code"], 0);
  int limited = 0;
  for (int i = 0; i < 10; ++i) limited += get_json(view)["code"] == -799 ? 1 : 0;
  EXPECT_GT(limited, 0);
}

}  // namespace
}  // namespace pelmora
