// The sample video service itself: fixture answers in the service's shapes,
// the file and comment hosts, and the fault switches other tests rely on.
#include "tools/sample_service/sample_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tools/sample_service/raw_deflate.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/synthetic_bytes.h"

namespace pelmora {
namespace {

// Checks the sample video service's fixture answers, its file and comment hosts, and its switches
// over real HTTP. Each fixture test starts a fresh service with today_mode off, and every later
// set_rules call repeats today_mode = false alongside the rule it changes. Requests go through
// httplib with decompression off, so deflated comment bodies arrive as sent and are inflated with
// raw_inflate. The free-standing tests build their own services to cover scale, failed starts, and
// switches flipped while client threads run. sample_mp4 reads the on-disk video that the play
// addresses serve.
std::string sample_mp4() {
  // Reads the whole file in binary. A missing file gives an empty string, which the play test
  // asserts against.
  std::ifstream in(std::string(PELMORA_SAMPLE_DATA_DIR) + "/video/sample.mp4", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SampleServiceTest : public ::testing::Test {
 protected:
  // The fixture shapes as plain requests send them: without today's identity rules.
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    service_.set_rules({.today_mode = false});
  }

  // Returns a configured client by value, so each get opens a fresh one.
  httplib::Client client() const {
    httplib::Client c(service_.origin());
    c.set_read_timeout(10);
    c.set_decompress(false);  // httplib cannot inflate the comment host's raw deflate
    return c;
  }
  httplib::Result get(const std::string& target, const httplib::Headers& headers = {}) const {
    return client().Get(target.c_str(), headers);
  }
  SampleJson get_json(const std::string& target) const {
    const auto result = get(target);
    // A failed transfer yields a default SampleJson, so the tests' code lookups find no code and
    // fail.
    if (!result)
      return SampleJson();
    return SampleJson::parse(result->body, nullptr, false);
  }
  std::string view(std::string_view bvid) const {
    return "/x/web-interface/view?bvid=" + std::string(bvid);
  }
  std::string favourites(std::string_view id, int pn) const {
    // Every favourites request asks for 20 items per page, and the page sizes asserted below
    // depend on that.
    return "/x/v3/fav/resource/list?media_id=" + std::string(id) + "&pn=" + std::to_string(pn) +
           "&ps=20&keyword=&order=mtime&type=0&tid=0&platform=web";
  }

  SampleService service_;
};

TEST_F(SampleServiceTest, VideoInfoAnswersCarryTheFixtureShapes) {
  struct Case {
    std::string_view bvid;
    std::vector<std::uint64_t> cids;
    std::vector<std::string> creators;  // owner, then staff from index 1
  };
  const std::vector<Case> cases = {
      {sample::kOnePartBvid, {25800000001}, {"样例UP主"}},
      {sample::kThreePartBvid, {25800000011, 25800000012, 25800000013}, {"样例UP主"}},
      {sample::kStaffBvid, {25800000021}, {"样例UP主", "合作者乙", "合作者丙"}},
      {sample::kEpochBvid, {25800000051}, {"样例UP主"}},
      {"BV1PelG00075", {26000000075}, {"多产UP主"}},
      {"BV1PelG11030", {26000011030}, {"收藏夹UP主"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bvid);
    const SampleJson answer = get_json(view(c.bvid));
    ASSERT_EQ(answer.value("code", -1), 0);
    const SampleJson& data = answer["data"];
    EXPECT_EQ(data["bvid"], c.bvid);
    // videos counts the parts, one per cid.
    EXPECT_EQ(data["videos"], c.cids.size());
    ASSERT_EQ(data["pages"].size(), c.cids.size());
    for (std::size_t i = 0; i < c.cids.size(); ++i) EXPECT_EQ(data["pages"][i]["cid"], c.cids[i]);
    EXPECT_EQ(data["owner"]["name"], c.creators[0]);
    if (c.creators.size() > 1) {
      // staff holds the owner at index 0 as well, so its size equals the whole creators list and
      // the loop starts at 1.
      ASSERT_EQ(data["staff"].size(), c.creators.size());
      for (std::size_t i = 1; i < c.creators.size(); ++i) {
        EXPECT_EQ(data["staff"][i]["name"], c.creators[i]);
      }
    }
    // Cover and avatars live on this server and are JPEG files.
    for (const std::string& url :
         {data["pic"].get<std::string>(), data["owner"]["face"].get<std::string>()}) {
      ASSERT_TRUE(url.starts_with(service_.origin() + "/")) << url;
      // Strips the origin and fetches the path from this same server.
      const auto image = get(url.substr(service_.origin().size()));
      ASSERT_TRUE(image);
      EXPECT_EQ(image->status, 200);
      EXPECT_TRUE(image->body.starts_with("\xFF\xD8")) << url;
    }
  }

  // An unknown bvid is reported as code -404 inside the JSON.
  const SampleJson unknown = get_json(view(sample::kUnknownBvid));
  EXPECT_EQ(unknown["code"], -404);
  EXPECT_EQ(unknown["message"], "啥都木有");
}

TEST_F(SampleServiceTest, JsonTextsEscapeHtmlCharactersAsTheServiceDoes) {
  const auto raw = get(view(sample::kTitleBvid));
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->body.find(R"("title":"第3期 他说\"时间就是金钱\" \u0026 2024年回顾")"),
            std::string::npos);
  // aid is followed directly by a comma, so it is written as a bare integer.
  EXPECT_NE(raw->body.find(R"("aid":113400000000004,)"), std::string::npos);
  const auto desc = get(view(sample::kDescriptionBvid));
  ASSERT_TRUE(desc);
  EXPECT_NE(desc->body.find(R"("desc":"第一行\n第二行\r\n第三行 ? 问号 \u0026 和号")"),
            std::string::npos);

  // With escape_html_in_json off, & arrives literally and the quote escapes remain.
  service_.set_rules({.escape_html_in_json = false, .today_mode = false});
  const auto plain = get(view(sample::kTitleBvid));
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->body.find(R"(\"时间就是金钱\" & 2024年回顾")"), std::string::npos);
}

TEST_F(SampleServiceTest, UploaderListsPageThroughEveryListedVideo) {
  // Uploader 10001 fits its seven videos on one page of 30.
  const SampleJson seven = get_json(
      "/x/space/arc/search?mid=10001&ps=30&tid=0&keyword=&order="
      "pubdate&jsonp=jsonp");
  ASSERT_EQ(seven["data"]["list"]["vlist"].size(), 7u);
  EXPECT_EQ(seven["data"]["page"]["count"], 7);

  std::vector<std::string> listed;
  // Uploader 10075's 75 videos take three pages of 30. A fourth page is requested too, so exactly
  // 75 listed entries means that page adds none.
  for (int pn = 1; pn <= 4; ++pn) {
    const SampleJson page =
        get_json("/x/space/arc/search?mid=10075&ps=30&tid=0&pn=" + std::to_string(pn) +
                 "&keyword=&order=pubdate&jsonp=jsonp");
    EXPECT_EQ(page["data"]["page"]["count"], 75);
    for (const auto& item : page["data"]["list"]["vlist"]) listed.push_back(item["bvid"]);
  }
  ASSERT_EQ(listed.size(), 75u);
  // Every listed bvid must also resolve through view.
  for (const auto& bvid : listed) EXPECT_EQ(get_json(view(bvid))["code"], 0) << bvid;
}

TEST_F(SampleServiceTest, FavouritesPagesEndWithNullMediasAndCountDeletedItems) {
  std::vector<std::size_t> sizes;
  // At 20 per page, the folder of 45 gives 20, 20 and 5 items, then null medias on page 4;
  // has_more is true only for pages 1 and 2.
  for (int pn = 1; pn <= 4; ++pn) {
    const SampleJson data = get_json(favourites(sample::kFolder45, pn))["data"];
    EXPECT_EQ(data["info"]["media_count"], 45);
    EXPECT_EQ(data["has_more"], pn < 3);
    // Null medias counts as 0 here so the size vector stays uniform.
    sizes.push_back(data["medias"].is_null() ? 0 : data["medias"].size());
    if (pn == 4) {
      EXPECT_TRUE(data["medias"].is_null());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 20, 5, 0}));

  // With null_medias_past_end off, a page past the end gives an empty array instead of null.
  service_.set_rules({.null_medias_past_end = false, .today_mode = false});
  EXPECT_EQ(get_json(favourites(sample::kFolder45, 4))["data"]["medias"], SampleJson::array());

  // Page 52 is the folder's last page and holds 10 entries; its last entry is also served by view.
  const SampleJson last = get_json(favourites(sample::kFolderOver50Pages, 52))["data"];
  EXPECT_EQ(last["medias"].size(), 10u);
  EXPECT_EQ(last["medias"][9]["bvid"], "BV1PelG11030");

  // A lost video keeps its place as the second of three entries, with attr 9 and a placeholder
  // title, while a live entry carries attr 0.
  const SampleJson lost = get_json(favourites(sample::kFolderWithLostVideo, 1))["data"];
  ASSERT_EQ(lost["medias"].size(), 3u);
  EXPECT_EQ(lost["medias"][1]["bvid"], sample::kUnknownBvid);
  EXPECT_EQ(lost["medias"][1]["attr"], 9);
  EXPECT_EQ(lost["medias"][1]["title"], "已失效视频");
  EXPECT_EQ(lost["medias"][0]["attr"], 0);
}

TEST_F(SampleServiceTest, CollectionsSeriesAndWatchLaterPageAsTheServiceDoes) {
  const std::string season = "/x/polymer/web-space/seasons_archives_list?mid=10075&season_id=4001";
  // 70 archives at 30 per page means page 3 holds the last 10. Page 4 answers with an empty array
  // rather than null.
  const SampleJson third = get_json(season + "&page_num=3&page_size=30")["data"];
  ASSERT_EQ(third["archives"].size(), 10u);
  EXPECT_EQ(third["archives"][9]["bvid"], "BV1PelG00070");
  EXPECT_EQ(third["archives"][9]["state"], 0);
  EXPECT_EQ(third["aids"].size(), 10u);
  EXPECT_EQ(third["page"], SampleJson({{"page_num", 3}, {"page_size", 30}, {"total", 70}}));
  EXPECT_EQ(third["meta"]["total"], 70);
  // meta.ptime equals the pubdate of the collection's last archive.
  EXPECT_EQ(third["meta"]["ptime"], third["archives"][9]["pubdate"]);
  EXPECT_EQ(get_json(season + "&page_num=4&page_size=30")["data"]["archives"], SampleJson::array());

  // The service's default order of a series is newest first.
  const std::string series = "/x/series/archives?mid=10075&series_id=5001&pn=1&ps=30";
  // The first entry is the same with no sort and with sort=desc; sort=asc starts from the other
  // end.
  EXPECT_EQ(get_json(series)["data"]["archives"][0]["bvid"], "BV1PelG00075");
  EXPECT_EQ(get_json(series + "&sort=desc")["data"]["archives"][0]["bvid"], "BV1PelG00075");
  const SampleJson oldest = get_json(series + "&sort=asc")["data"];
  EXPECT_EQ(oldest["archives"][0]["bvid"], "BV1PelG00031");
  // The series page object uses num, size and total, where the collection uses page_num, page_size
  // and total.
  EXPECT_EQ(oldest["page"], SampleJson({{"num", 1}, {"size", 30}, {"total", 45}}));

  // A missing season_id, page_size 0, an unknown sort value and a missing series_id each give
  // -400.
  for (const std::string& wrong :
       {std::string("/x/polymer/web-space/seasons_archives_list?mid=10075&page_num=1"),
        season + "&page_size=0", series + "&sort=up", std::string("/x/series/archives?mid=1")}) {
    EXPECT_EQ(get_json(wrong)["code"], -400) << wrong;
  }
  // Asking for the series under an uploader that does not own it gives -404.
  EXPECT_EQ(get_json("/x/series/archives?mid=10001&series_id=5001")["code"], -404);

  // Watch later is the account's own.
  const std::string watch_later = "/x/v2/history/toview/web?pn=2&ps=20&viewed=0";
  // Without a login cookie, the whole answer is just code, message and ttl, with no data.
  EXPECT_EQ(get_json(watch_later),
            SampleJson({{"code", -101}, {"message", "账号未登录"}, {"ttl", 1}}));
  const httplib::Headers login = {
      {"Cookie", service_.sign_in(SampleAccountKind::kNormal).cookie_header()}};
  // The second page of 20 holds five entries. A lost video keeps its slot with state -100 and the
  // placeholder title.
  const SampleJson second = SampleJson::parse(get(watch_later, login)->body)["data"];
  EXPECT_EQ(second["count"], sample::kWatchLaterEntries);
  ASSERT_EQ(second["list"].size(), 5u);
  EXPECT_EQ(second["list"][2]["bvid"], sample::kThreePartBvid);
  EXPECT_EQ(second["list"][2]["page"]["cid"], 25800000011u);
  EXPECT_EQ(second["list"][4]["bvid"], sample::kUnknownBvid);
  EXPECT_EQ(second["list"][4]["state"], -100);
  EXPECT_EQ(second["list"][4]["title"], "已失效视频");
  // The call without paging returns every entry at once.
  const SampleJson whole = SampleJson::parse(get("/x/v2/history/toview", login)->body)["data"];
  EXPECT_EQ(whole["list"].size(), static_cast<std::size_t>(sample::kWatchLaterEntries));

  // Held back, a video leaves the lists and their counts.
  service_.hold_back_video("BV1PelG00070");
  service_.hold_back_video(sample::kThreePartBvid);
  EXPECT_EQ(get_json(season + "&page_num=3&page_size=30")["data"]["archives"].size(), 9u);
  EXPECT_EQ(get_json(season + "&page_num=1&page_size=30")["data"]["meta"]["total"], 69);
  EXPECT_EQ(SampleJson::parse(get(watch_later, login)->body)["data"]["count"],
            sample::kWatchLaterEntries - 1);
  EXPECT_EQ(get_json(view("BV1PelG00070"))["code"], 0);
}

TEST_F(SampleServiceTest, PlayAddressLeadsToTheFileWithHeadAndRange) {
  // Asks for the three-part video's second part by its aid and cid.
  const std::string play = "/x/player/playurl?avid=" + std::string(sample::kThreePartAid) +
                           "&cid=" + std::string(sample::kThreePartCids[1]) +
                           "&qn=1&type=&otype=json&platform=html5&high_quality=1";
  const SampleJson durl = get_json(play)["data"]["durl"][0];
  const std::string url = durl["url"];
  ASSERT_TRUE(url.starts_with(service_.origin() + "/video-files/")) << url;
  const std::string target = url.substr(service_.origin().size());
  const std::string mp4 = sample_mp4();
  ASSERT_FALSE(mp4.empty());
  // The advertised size equals the size of the on-disk sample file.
  EXPECT_EQ(durl["size"], mp4.size());

  // HEAD reports the file's length in Content-Length.
  const auto head = client().Head(target.c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(mp4.size()));

  // An open-ended range from 0 answers 206 with the whole file.
  const auto whole = get(target, {{"Range", "bytes=0-"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 206);
  EXPECT_EQ(whole->body, mp4);

  // A large synthetic file for the same part.
  const std::uint64_t size = 3000123;
  // set_file_size replaces this part's file with generated bytes. A range from 1000 then gives
  // 3000123 - 1000 = 2999123 bytes, and Content-Range ends at size - 1 = 3000122.
  service_.set_file_size(std::stoull(std::string(sample::kThreePartCids[1])), size);
  const std::string big_url = get_json(play)["data"]["durl"][0]["url"];
  const auto tail = get(big_url.substr(service_.origin().size()), {{"Range", "bytes=1000-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 1000-3000122/3000123");
  ASSERT_EQ(tail->body.size(), size - 1000);
  std::string expected(tail->body.size(), '\0');
  // Fills the expected buffer starting at the same offset, 1000, so it matches the file's bytes
  // from that position on.
  fill_synthetic(1000, expected.data(), expected.size());
  // EXPECT_TRUE on == keeps a mismatch from printing two strings of nearly three million bytes.
  EXPECT_TRUE(tail->body == expected);

  // This avid paired with the part's cid gives -404.
  EXPECT_EQ(get_json("/x/player/playurl?avid=170001001&cid=25800000012")["code"], -404);
}

TEST_F(SampleServiceTest, CommentsComeRawDeflatedUnlessTheRulesSayOtherwise) {
  const auto file = get("/25800000012.xml");
  ASSERT_TRUE(file);
  // The comment file answers deflated and is read back with raw_inflate.
  EXPECT_EQ(file->get_header_value("Content-Encoding"), "deflate");
  const std::string xml = raw_inflate(file->body);
  EXPECT_TRUE(xml.starts_with("<?xml")) << xml.substr(0, 40);
  EXPECT_NE(xml.find("<d p=\"42.92300,1,25,16777215,"), std::string::npos);

  const auto listed = get("/x/v1/dm/list.so?oid=25800000001");
  ASSERT_TRUE(listed);
  // The list.so endpoint answers deflated as well, carrying the cid as chatid.
  EXPECT_NE(raw_inflate(listed->body).find("<chatid>25800000001</chatid>"), std::string::npos);

  // With deflate_comments off, the body comes as plain text with no Content-Encoding.
  service_.set_rules({.deflate_comments = false, .today_mode = false});
  const auto plain = get("/25800000001.xml");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  // Equal counts of '<' and '>' confirm the plain body is text rather than compressed bytes.
  EXPECT_EQ(std::count(plain->body.begin(), plain->body.end(), '<') -
                std::count(plain->body.begin(), plain->body.end(), '>'),
            0);
  EXPECT_NE(plain->body.find("<d p=\"0.50000,1,25,16777215,"), std::string::npos);
}

TEST_F(SampleServiceTest, VideoPagesHoldTagNamesFollowedByCover) {
  const auto tag_names = [&](std::string_view bvid) {
    std::vector<std::string> names;
    const auto page = get("/video/" + std::string(bvid));
    if (!page || page->status != 200)
      return names;
    // Lazy match: each tag_name value is captured up to the nearest following ","cover, so only
    // tags followed by cover count.
    const std::regex pattern(R"re("tag_name":"(.+?)","cover)re");
    for (std::sregex_iterator it(page->body.begin(), page->body.end(), pattern), end; it != end;
         ++it) {
      names.push_back((*it)[1]);
    }
    return names;
  };
  EXPECT_EQ(tag_names(sample::kThreePartBvid),
            (std::vector<std::string>{"游戏", "单机游戏", "实况"}));
  // A video without tags yields no names. A missing page or a non-200 status also yields an empty
  // list, so the unknown video is checked by its status.
  EXPECT_TRUE(tag_names(sample::kOnePartBvid).empty());
  EXPECT_EQ(get("/video/" + std::string(sample::kUnknownBvid))->status, 404);
}

TEST_F(SampleServiceTest, FaultSwitchesSpoilTheAnswer) {
  const std::string target = view(sample::kOnePartBvid);
  const std::string normal = get(target)->body;
  struct Case {
    const char* name;
    Fault fault;
    int status;       // 0: the transfer must fail
    bool same_body;   // the normal body arrives whole
    bool has_length;  // a Content-Length header
  };
  // kCutBody keeps Content-Length but sends fewer bytes, so the transfer fails. Chunked and
  // close-delimited answers drop Content-Length yet deliver the normal body. Slow pieces delay the
  // start by 20 ms and send 100-byte pieces with 1 ms between them.
  const std::vector<Case> cases = {
      {"refuse", {.kind = FaultKind::kRefuse}, 412, false, true},
      {"service error", {.kind = FaultKind::kServiceError, .code = -403}, 200, false, true},
      {"http 403", {.kind = FaultKind::kHttpStatus, .http_status = 403}, 403, false, true},
      {"empty", {.kind = FaultKind::kEmptyBody}, 200, false, true},
      {"cut", {.kind = FaultKind::kCutBody}, 0, false, true},
      {"chunked", {.kind = FaultKind::kChunked}, 200, true, false},
      {"close-delimited", {.kind = FaultKind::kCloseDelimited}, 200, true, false},
      {"slow pieces", {.delay_ms = 20, .piece_bytes = 100, .piece_delay_ms = 1}, 200, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's fault replaces the previous one on the same path.
    service_.set_fault("/x/web-interface/view", c.fault);
    const auto result = get(target);
    if (c.status == 0) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body == normal, c.same_body);
    EXPECT_EQ(result->has_header("Content-Length"), c.has_length);
  }

  // A refusal answers HTTP 412 with code -412 in its JSON, and clear_fault restores the normal
  // body byte for byte.
  service_.set_fault("/x/web-interface/view", {.kind = FaultKind::kRefuse});
  const SampleJson refused = SampleJson::parse(get(target)->body);
  EXPECT_EQ(refused["code"], -412);
  EXPECT_EQ(refused["message"], "请求被拦截");
  service_.clear_fault("/x/web-interface/view");
  EXPECT_EQ(get(target)->body, normal);
}

TEST_F(SampleServiceTest, FaultsMatchByQueryAndWearOff) {
  // query_contains limits the fault to targets holding the three-part bvid. times = 2 lets it hit
  // twice, so the third such request answers normally and the one-part request is never touched.
  service_.set_fault("/x/web-interface/view",
                     {.kind = FaultKind::kServiceError,
                      .query_contains = std::string(sample::kThreePartBvid),
                      .times = 2});
  EXPECT_EQ(get_json(view(sample::kOnePartBvid))["code"], 0);
  EXPECT_EQ(get_json(view(sample::kThreePartBvid))["code"], -404);
  EXPECT_EQ(get_json(view(sample::kThreePartBvid))["code"], -404);
  EXPECT_EQ(get_json(view(sample::kThreePartBvid))["code"], 0);

  // A HEAD-only fault leaves GET alone.
  service_.set_fault("/video-files/", {.kind = FaultKind::kHttpStatus, .method = "HEAD"});
  // kHttpStatus without an http_status gives 404, as this HEAD shows.
  EXPECT_EQ(client().Head("/video-files/x.mp4")->status, 404);
  EXPECT_EQ(get("/video-files/x.mp4")->status, 200);

  // A longer prefix beats a shorter one.
  service_.set_fault("/x/", {.kind = FaultKind::kHttpStatus});
  service_.set_fault("/x/player/", {.kind = FaultKind::kRefuse});
  EXPECT_EQ(get("/x/player/playurl?avid=1&cid=2")->status, 412);
  EXPECT_EQ(get(view(sample::kOnePartBvid))->status, 404);
}

TEST_F(SampleServiceTest, RecordsWhatItReceived) {
  get(view(sample::kOnePartBvid), {{"User-Agent", "pelmora-test"}, {"Cookie", "a=1"}});
  client().Head("/video-files/x.mp4");
  // The log lists requests in arrival order, here one GET followed by one HEAD.
  const auto seen = service_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, view(sample::kOnePartBvid));
  EXPECT_EQ(seen[0].path, "/x/web-interface/view");
  // header() looks names up regardless of case.
  EXPECT_EQ(seen[0].header("user-agent"), "pelmora-test");
  EXPECT_EQ(seen[0].header("COOKIE"), "a=1");
  EXPECT_EQ(seen[1].method, "HEAD");
  // count_requests counts by path prefix.
  EXPECT_EQ(service_.count_requests("/video-files/"), 1u);
  // clear_requests empties the log that requests() returns.
  service_.clear_requests();
  EXPECT_TRUE(service_.requests().empty());
}

TEST(SampleServiceScale, ASpaceOfTenThousandVideosWithFilesOfOneSize) {
  // A space of 10000 generated videos, each with a 5000-byte file.
  SampleService service({.scale_space_videos = 10000, .file_size = 5000});
  ASSERT_TRUE(service.start()) << service.error();
  service.set_rules({.today_mode = false});
  const SampleCatalog& catalog = service.catalog();
  // At 30 per page, page 334 holds the last 10 videos (333 × 30 = 9990), and page 335 is empty.
  const std::optional<SampleJson> last = catalog.uploader_page(kScaleSpaceMid, 334, 30);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["page"]["count"], 10000);
  ASSERT_EQ((*last)["list"]["vlist"].size(), 10u);
  // The first tlist entry counts all 10000 videos.
  EXPECT_EQ((*last)["list"]["tlist"].begin().value()["count"], 10000);
  const std::string bvid = (*last)["list"]["vlist"][9]["bvid"];
  // The last listed entry is the 10000th generated id, kScaleSpaceFirst + 9999.
  EXPECT_EQ(bvid, generated_bvid(kScaleSpaceFirst + 9999));
  const std::optional<SampleJson> video = catalog.video(bvid);
  ASSERT_TRUE(video);
  EXPECT_EQ((*video)["title"], "规模视频30000");
  EXPECT_EQ((*video)["owner"]["mid"], kScaleSpaceMid);
  EXPECT_TRUE(catalog.uploader_page(kScaleSpaceMid, 335, 30)->at("list").at("vlist").empty());

  // Every file has the size given at the start.
  httplib::Client client(service.origin());
  // dump() writes aid and cid as JSON number text for the query.
  const auto play = client.Get("/x/player/playurl?avid=" + (*video)["aid"].dump() +
                               "&cid=" + (*video)["cid"].dump());
  ASSERT_TRUE(play);
  const SampleJson durl = SampleJson::parse(play->body)["data"]["durl"][0];
  // file_size gives this file 5000 bytes, both advertised and served.
  EXPECT_EQ(durl["size"], 5000);
  const std::string url = durl["url"];
  const auto file = client.Get(url.substr(service.origin().size()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body.size(), 5000u);

  // One video more than kScaleSpaceMax makes start fail with an out-of-range error.
  SampleService too_many({.scale_space_videos = kScaleSpaceMax + 1});
  EXPECT_FALSE(too_many.start());
  EXPECT_NE(too_many.error().find("out of range"), std::string::npos);
}

TEST(SampleServiceStart, RefusesATakenPortAndABadDataFolder) {
  SampleService first;
  ASSERT_TRUE(first.start());
  // A second start on a running service fails.
  EXPECT_FALSE(first.start());
  // The comment host is the service's own origin, and service_address joins a host and a path.
  EXPECT_EQ(first.hosts().comment_host, first.origin());
  EXPECT_EQ(service_address(first.hosts().api_host, "/x"), first.origin() + "/x");

  // Binding the first service's port fails while that service runs, and the failure is reported in
  // error().
  SampleService second({.port = first.port()});
  EXPECT_FALSE(second.start());
  EXPECT_FALSE(second.error().empty());

  // A data folder without catalog.json names that file in the error.
  SampleService nowhere({.data_dir = "/nonexistent/sample-data"});
  EXPECT_FALSE(nowhere.start());
  EXPECT_NE(nowhere.error().find("catalog.json"), std::string::npos);

  // Started and stopped at once, several times over: stop() must not hang.
  for (int i = 0; i < 5; ++i) {
    // Each pass starts a service and stops it at once; running() must be false afterwards.
    SampleService brief;
    ASSERT_TRUE(brief.start());
    brief.stop();
    EXPECT_FALSE(brief.running());
  }
}

TEST(SampleServiceConcurrency, SwitchesChangeWhileRequestsRun) {
  SampleService service;
  ASSERT_TRUE(service.start());
  // httplib (an uninstrumented library here) builds function-local static
  // regexes on first use; one request before the threads start keeps that
  // first use out of ThreadSanitizer's sight.
  ASSERT_TRUE(httplib::Client(service.origin()).Get("/x/web-interface/view?bvid=BV1PelG00001"));
  // Four threads send 25 requests each. A request counts as answered on 200 or a 412 refusal,
  // since the fault toggles while they run.
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      httplib::Client client(service.origin());
      for (int i = 0; i < 25; ++i) {
        const auto result = client.Get("/x/web-interface/view?bvid=BV1PelG00001");
        if (result && (result->status == 200 || result->status == 412))
          ++answered;
      }
    });
  }
  // The main thread meanwhile sets and clears the fault, flips a rule and reads the request log.
  for (int i = 0; i < 50; ++i) {
    service.set_fault("/x/web-interface/view", {.kind = FaultKind::kRefuse});
    service.set_rules({.escape_html_in_json = i % 2 == 0, .today_mode = false});
    service.clear_faults();
    service.requests_to("/x/");
  }
  for (auto& thread : clients) thread.join();
  EXPECT_EQ(answered, 100);
  // 101 includes the warm-up request made before the threads.
  EXPECT_EQ(service.count_requests("/x/web-interface/view"), 101u);

  // stop() cuts a stalled answer short.
  service.set_fault("/video-files/", {.kind = FaultKind::kStallBody, .stall_ms = 600000});
  std::thread stalled([&] {
    httplib::Client client(service.origin());
    EXPECT_FALSE(client.Get("/video-files/x.mp4?size=100000"));
  });
  while (service.count_requests("/video-files/") == 0) std::this_thread::yield();
  service.stop();
  // The client's failed Get is asserted inside the thread before it joins.
  stalled.join();
  EXPECT_FALSE(service.running());
}

}  // namespace
}  // namespace pelmora
