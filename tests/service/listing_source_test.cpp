// Every listing behind one reader: the pure readers of collection, series and
// watch-later answers, and each kind of source paged against the sample service.
#include "service/listing_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "service/link_classifier.h"
#include "service/listing_answers.h"
#include "service/login_cookies.h"
#include "tests/support/quick_session.h"
#include "tools/sample_service/sample_catalog.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

// Ids of entries not marked gone, in page order; entries with no id never reach page.videos, as
// the first test shows.
std::vector<std::string> usable_ids(const ListedPage& page) {
  std::vector<std::string> ids;
  for (const ListedVideo& video : page.videos) {
    if (!video.gone)
      ids.push_back(video.bvid);
  }
  return ids;
}

// Calls generated_bvid for every n from first to last inclusive, so (1, 70) yields 70 ids.
std::vector<std::string> generated_ids(int first, int last) {
  std::vector<std::string> ids;
  for (int n = first; n <= last; ++n) ids.push_back(generated_bvid(n));
  return ids;
}

// The answers as the service writes them (shapes of its public documentation).
TEST(ListingAnswers, CollectionPagesCarryTotalAndUpdateTime) {
  // Four archives: a normal one, one in state -100, one with an empty bvid, and one more normal
  // one; meta.ptime and page.total supply updated and total.
  const std::string answer =
      R"({"code":0,"message":"0","ttl":1,"data":{"aids":[311606079,400546145,1,2],)"
      R"("archives":[{"aid":311606079,"bvid":"BV1XN411K7g9","ctime":1679651747,"duration":261,)"
      R"("pubdate":1679651747,"stat":{"view":12145},"state":0,"title":"一"},)"
      R"({"aid":1,"bvid":"BV1qo4y1L73P","state":-100,"title":"已失效视频"},)"
      R"({"aid":2,"bvid":"","state":0},)"
      R"({"aid":400546145,"bvid":"BV1b2","pubdate":1682777425,"state":0}],)"
      R"("meta":{"mid":37737161,"name":"合集","ptime":1682777425,"season_id":1227671,"total":62},)"
      R"("page":{"page_num":1,"page_size":30,"total":62}}})";
  ListedPage page = read_collection_page(answer, 1);
  EXPECT_EQ(page.listed, 4);
  ASSERT_EQ(page.videos.size(), 3u);  // the entry without an id counts in `listed` only
  // State -100 keeps the entry, with its id, but marks it gone.
  EXPECT_TRUE(page.videos[1].gone);
  EXPECT_EQ(page.videos[1].bvid, "BV1qo4y1L73P");
  EXPECT_EQ(usable_ids(page), (std::vector<std::string>{"BV1XN411K7g9", "BV1b2"}));
  EXPECT_EQ(page.total, 62);
  EXPECT_EQ(page.updated, 1682777425);
  // Page 1 of 30 covers 30 of 62, so more follow.
  EXPECT_TRUE(page.has_more);
  EXPECT_TRUE(page.error.empty());
  // Page 3 of 30 reaches past 62: the last.
  EXPECT_FALSE(read_collection_page(answer, 3).has_more);
}

// Each case names the expected total, updated time and has_more, where -1 means the reader could
// not tell.
TEST(ListingAnswers, MissingTotalsFallBackOrStayUnknown) {
  struct Case {
    const char* name;
    ListedPage page;
    std::int64_t total;
    std::int64_t updated;
    bool has_more;
  };
  // Holds kSeriesPageSize entries with ids BV1s0, BV1s1 and on, and no page object, so no total is
  // known.
  std::string full_page = R"({"code":0,"data":{"archives":[)";
  for (int i = 0; i < kSeriesPageSize; ++i)
    full_page += std::string(i ? "," : "") + R"({"bvid":"BV1s)" + std::to_string(i) + R"("})";
  full_page += "]}}";
  // A meta total of 31 with one entry on page 1 means more follow. A total given as text is
  // unknown, and then one short page is the last. Page 2 with a total of 31 reaches it. An empty
  // archives list ends paging whatever the total, and truncated JSON leaves everything unknown.
  const std::vector<Case> cases = {
      // The collection's own count stands in for the page's.
      {"collection meta total",
       read_collection_page(R"({"data":{"archives":[{"bvid":"BV1a"}],"meta":{"total":31}}})", 1),
       31, -1, true},
      {"collection without any total",
       read_collection_page(R"({"data":{"archives":[{"bvid":"BV1a"}],"page":{"total":"x"}}})", 1),
       -1, -1, false},
      // A full page without a total may be followed by more.
      {"series full page", read_series_page(full_page, 1), -1, -1, true},
      {"series total",
       read_series_page(R"({"data":{"archives":[{"bvid":"BV1a"}],"page":{"num":2,"size":30,)"
                        R"("total":31}}})",
                        2),
       31, -1, false},
      {"empty page", read_series_page(R"({"data":{"archives":[],"page":{"total":90}}})", 1), 90, -1,
       false},
      {"malformed", read_watch_later_page("{\"data\":", 1), -1, -1, false},
      // A count or time below zero is unknown, not a size to compare.
      {"negative total and time",
       read_collection_page(
           R"({"data":{"archives":[{"bvid":"BV1a"}],"page":{"total":-5},"meta":{"ptime":-1700}}})",
           1),
       -1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.page.total, c.total);
    EXPECT_EQ(c.page.updated, c.updated);
    EXPECT_EQ(c.page.has_more, c.has_more);
  }
}

TEST(ListingAnswers, WatchLaterCountsBangumiAndGoneEntries) {
  // count says 23 in all. Of the four list entries, the pgc entry with an empty bvid and the entry
  // whose bvid holds & and = are not kept, and state -4 marks the fourth as gone.
  const std::string answer =
      R"({"code":0,"message":"0","ttl":1,"data":{"count":23,"list":[)"
      R"({"aid":200333024,"bvid":"BV1Yz411B7n3","state":0,"progress":32,"add_at":1587041785},)"
      R"({"aid":3,"bvid":"","is_pgc":true,"title":"番剧"},)"
      R"({"aid":4,"bvid":"BV1LQ4y1T7Xh","state":-4,"title":"已失效视频"},)"
      R"({"aid":5,"bvid":"BV1&x=1","state":0}]}})";
  const ListedPage page = read_watch_later_page(answer, 1);
  EXPECT_EQ(page.listed, 4);
  EXPECT_EQ(usable_ids(page), std::vector<std::string>{"BV1Yz411B7n3"});
  ASSERT_EQ(page.videos.size(), 2u);
  EXPECT_TRUE(page.videos[1].gone);
  EXPECT_EQ(page.total, 23);
  EXPECT_TRUE(page.has_more);  // 20 a page, 23 in all
  // Page 2 of 20 reaches 40, past 23, so it is the last.
  EXPECT_FALSE(read_watch_later_page(answer, 2).has_more);
  // An answer that says there are no more is believed.
  EXPECT_FALSE(
      read_watch_later_page(R"({"data":{"count":90,"has_more":false,"list":[{"bvid":"BV1a"}]}})", 1)
          .has_more);
}

class ListingSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs against a freshly started sample service and stops here if it cannot start.
    ASSERT_TRUE(service_.start()) << service_.error();
    ServiceSessionOptions options = test::quick_session_options();
    // The session uses the service's own hosts, so link() must classify with the same hosts for
    // sources to be made.
    options.hosts = service_.hosts();
    session_ = std::make_unique<ServiceSession>(options);
    log_in();
  }

  void log_in() {
    // Copies the sample login into LoginCookies; the sample's dede_user_id_ckmd5 fills
    // dede_user_id_md5.
    const SampleLoginCookies sample = service_.sign_in(SampleAccountKind::kNormal);
    LoginCookies cookies;
    cookies.sessdata = sample.sessdata;
    cookies.bili_jct = sample.bili_jct;
    cookies.dede_user_id = sample.dede_user_id;
    cookies.dede_user_id_md5 = sample.dede_user_id_ckmd5;
    session_->set_login(cookies);
  }

  LinkClassification link(const std::string& text) const {
    return classify_link(text, service_.hosts());
  }
  std::string collection(std::string_view mid_and_id) const {
    return list_link(mid_and_id, "season");
  }
  std::string series(std::string_view mid_and_id) const { return list_link(mid_and_id, "series"); }
  // Builds origin/mid/lists/id?type=...; "10001:4002" with season gives origin +
  // "/10001/lists/4002?type=season".
  std::string list_link(std::string_view mid_and_id, std::string_view type) const {
    const std::size_t colon = mid_and_id.find(':');
    return service_.origin() + "/" + std::string(mid_and_id.substr(0, colon)) + "/lists/" +
           std::string(mid_and_id.substr(colon + 1)) + "?type=" + std::string(type);
  }
  std::string watch_later() const { return service_.origin() + "/watchlater/#/list"; }

  // Holds what walk gathered; total and updated come from page 1 only and stay -1 when unknown.
  struct Walk {
    std::vector<std::string> ids;  // usable ones, in list order
    int gone = 0;
    int pages = 0;
    std::int64_t total = -1;  // of the first page
    std::int64_t updated = -1;
    std::string error;
  };
  // Every page of the link's source until it says no more.
  Walk walk(const std::string& text) {
    // Walks from page 1, stopping at the first error, at a page without more, or at max_pages.
    // pages also counts the page that failed, and a link with no source yields the error "no
    // source".
    Walk result;
    const std::unique_ptr<ListingSource> source =
        make_listing_source(*session_, service_.hosts(), link(text));
    if (!source) {
      result.error = "no source";
      return result;
    }
    for (int number = 1; number <= source->max_pages(); ++number) {
      const ListedPage page = source->page(number);
      ++result.pages;
      if (number == 1) {
        result.total = page.total;
        result.updated = page.updated;
      }
      if (!page.error.empty()) {
        result.error = page.error;
        break;
      }
      for (const ListedVideo& video : page.videos) {
        if (video.gone)
          ++result.gone;
        else
          result.ids.push_back(video.bvid);
      }
      if (!page.has_more)
        break;
    }
    return result;
  }

  SampleService service_;
  std::unique_ptr<ServiceSession> session_;
};

TEST_F(ListingSourceTest, EachListingPagesToItsEnd) {
  // 22 generated ids, 1001 to 1022, followed by the two sample ids, in that order.
  std::vector<std::string> watch_later_ids = generated_ids(1001, 1022);
  watch_later_ids.insert(watch_later_ids.end(),
                         {std::string(sample::kThreePartBvid), std::string(sample::kOnePartBvid)});
  const std::string origin = service_.origin();
  struct Case {
    std::string link;
    std::vector<std::string> ids;
    int pages;
    std::int64_t total;
    std::int64_t updated;
    bool newest_first;
    int gone = 0;
  };
  // Page counts follow the request sizes checked below: 70 collection ids at 30 a page take 3
  // pages, and 45 series ids take 2. The collection's updated time is 1600000000 + 248400 =
  // 1600248400. Collections, series and the click-ordered page list oldest first; the rest list
  // newest first. A pn=2 page link yields only ids 31 to 60 yet reports the uploader's total of
  // 75. Watch later has one gone entry among its pages.
  const std::vector<Case> cases = {
      // The newest of the collection is G00070, published 69 hours after G00001.
      {collection(sample::kCollection70), generated_ids(1, 70), 3, 70, 1600000000 + 69 * 3600,
       false},
      {origin + "/10075/channel/collectiondetail?sid=4001", generated_ids(1, 70), 3, 70,
       1600000000 + 69 * 3600, false},
      {series(sample::kSeries45), generated_ids(31, 75), 2, 45, -1, false},
      {origin + "/10075/channel/seriesdetail?sid=5001", generated_ids(31, 75), 2, 45, -1, false},
      {watch_later(), watch_later_ids, 2, sample::kWatchLaterEntries, -1, true, 1},
      {origin + "/10045/favlist?fid=20045", generated_ids(1001, 1045), 3, 45, 1700000000, true},
      {origin + "/10075", generated_ids(1, 75), 3, 75, -1, true},
      // A page link: that page alone, however many follow.
      {origin + "/10075/video?tid=0&pn=2", generated_ids(31, 60), 1, 75, -1, true},
      {origin + "/10075/video?tid=0&order=click", generated_ids(1, 30), 1, 75, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // A separate source is made just to read newest_first; walk makes its own.
    const std::unique_ptr<ListingSource> source =
        make_listing_source(*session_, service_.hosts(), link(c.link));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->newest_first(), c.newest_first);
    const Walk result = walk(c.link);
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.ids, c.ids);
    EXPECT_EQ(result.pages, c.pages);
    EXPECT_EQ(result.total, c.total);
    EXPECT_EQ(result.updated, c.updated);
    EXPECT_EQ(result.gone, c.gone);
  }
}

TEST_F(ListingSourceTest, CallsAskAsTheWebPagesDo) {
  walk(collection(sample::kSmallCollection));
  walk(series(sample::kSmallSeries));
  walk(watch_later());
  // Returns the target of the first recorded call to a path, so each listing's first request can
  // be compared whole.
  const auto target = [this](std::string_view path) {
    const auto calls = service_.requests_to(path);
    return calls.empty() ? std::string("no call") : calls[0].target;
  };
  // First pages ask with fixed page sizes: 30 for collections and series, 20 for watch later.
  EXPECT_EQ(target("/x/polymer/web-space/seasons_archives_list"),
            "/x/polymer/web-space/seasons_archives_list?mid=10001&season_id=4002&"
            "sort_reverse=false&page_num=1&page_size=30");
  EXPECT_EQ(target("/x/series/archives"),
            "/x/series/archives?mid=10001&series_id=5002&only_normal=true&sort=asc&pn=1&ps=30");
  EXPECT_EQ(target("/x/v2/history/toview/web"),
            "/x/v2/history/toview/web?pn=1&ps=20&viewed=0&key=&asc=false&need_split=true&"
            "web_location=333.881");
  // Watch later carries the login; the others ask as anyone may.
  EXPECT_NE(service_.requests_to("/x/v2/history/toview/web")[0].header("Cookie").find("SESSDATA="),
            std::string::npos);
}

TEST_F(ListingSourceTest, WatchLaterWithoutLoginAsksTheUserToLogIn) {
  // Without a login, watch later fails on its first page with kWatchLaterNeedsLogin and lists
  // nothing.
  session_->clear_login();
  Walk result = walk(watch_later());
  EXPECT_EQ(result.error, kWatchLaterNeedsLogin);
  EXPECT_TRUE(result.ids.empty());
  EXPECT_EQ(result.pages, 1);

  // A login the service no longer takes ends the same way, and ends the login.
  log_in();
  // expire_sessions makes the service refuse the login just set; the walk fails the same way and
  // the session leaves kLoggedIn.
  service_.expire_sessions();
  result = walk(watch_later());
  EXPECT_EQ(result.error, kWatchLaterNeedsLogin);
  EXPECT_NE(session_->login_status(), LoginStatus::kLoggedIn);

  // Other lists fail with the service's code, as the favourites do.
  EXPECT_EQ(walk(collection("10001:4999")).error, "错误代码:-404");
  EXPECT_EQ(walk(series("10075:5002")).error, "错误代码:-404");  // another uploader's series
  // A refused series call reports the same text the account test expects for a v_voucher answer.
  service_.set_fault("/x/series/archives", {.kind = FaultKind::kRefuse});
  EXPECT_EQ(walk(series(sample::kSeries45)).error, "请求被拦截");
}

TEST_F(ListingSourceTest, NoSourceForSingleVideosAndUnusableLinks) {
  const ServiceHosts hosts = service_.hosts();
  EXPECT_EQ(make_listing_source(*session_, hosts, {LinkKind::SingleVideo, "BV1PelOne001", ""}),
            nullptr);
  EXPECT_EQ(make_listing_source(*session_, hosts, {LinkKind::Unrecognised, "", ""}), nullptr);
  // A collection payload without the mid: part gives no source, and so does an uploader page on an
  // unconfigured host; none of the four cases reaches the service.
  EXPECT_EQ(make_listing_source(*session_, hosts, {LinkKind::Collection, "4001", ""}), nullptr);
  EXPECT_EQ(make_listing_source(*session_, hosts,
                                {LinkKind::UploaderPage, "http://example.org/1/video", ""}),
            nullptr);
  EXPECT_TRUE(service_.requests().empty());
}

// A held-back video is not there yet: every listing and its total leave it
// out; released, it is back in its place (at the top of a newest-first list).
TEST_F(ListingSourceTest, HeldBackVideosAppearWhenReleased) {
  const std::string held31 = generated_bvid(31);
  const std::string held1001 = generated_bvid(1001);
  struct Case {
    std::string link;
    std::string held;
    std::size_t at;  // its place once released
  };
  // Index once released: 30 where ids run from 1 upward (collection, uploader space), and 0 where
  // the listing starts at the held id (series from 31, favourites and watch later from 1001).
  const std::vector<Case> cases = {
      {collection(sample::kCollection70), held31, 30},
      {series(sample::kSeries45), held31, 0},
      {service_.origin() + "/10075", held31, 30},
      {service_.origin() + "/10045/favlist?fid=20045", held1001, 0},
      {watch_later(), held1001, 0},
  };
  service_.hold_back_video(held31);
  service_.hold_back_video(held1001);
  std::vector<Walk> before;
  for (const Case& c : cases) before.push_back(walk(c.link));
  // The archive search, standing in for a refused uploader list, leaves it out too.
  service_.set_fault("/x/space/wbi/arc/search",
                     {.kind = FaultKind::kServiceError, .code = -352, .message = "风控校验失败"});
  const Walk searched = walk(service_.origin() + "/10075");
  EXPECT_EQ(searched.ids, before[2].ids);
  EXPECT_EQ(searched.total, 74);
  EXPECT_EQ(service_.count_requests("/x/series/recArchivesByKeywords"), 3u);
  service_.clear_faults();

  service_.release_video(held31);
  service_.release_video(held1001);
  // Releasing an id that was never held changes nothing.
  service_.release_video("BV1PelNever1");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.link);
    const Walk after = walk(c.link);
    EXPECT_TRUE(before[i].error.empty()) << before[i].error;
    EXPECT_EQ(std::count(before[i].ids.begin(), before[i].ids.end(), c.held), 0);
    // Release adds exactly one to the total and one id, at c.at, with the rest in their former
    // order.
    EXPECT_EQ(before[i].total + 1, after.total);
    ASSERT_EQ(before[i].ids.size() + 1, after.ids.size());
    EXPECT_EQ(after.ids[c.at], c.held);
    std::vector<std::string> without = after.ids;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(without, before[i].ids);
  }
}

}  // namespace
}  // namespace pelmora
