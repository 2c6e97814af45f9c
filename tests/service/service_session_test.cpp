// The browser identity, the buvid3 cookie, the risk-control retries and the
// signed calls, against a loopback server that records what it received.
#include "service/service_session.h"

#include <gtest/gtest.h>

#include "service/call_rate_limit.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "service/service_call.h"
#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

constexpr char kApiPath[] = "/x/web-interface/view";
constexpr char kOkAnswer[] = R"({"code":0,"message":"0","ttl":1,"data":{"bvid":"BV1x"}})";
constexpr char kNavAnswer[] =
    R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false,"wbi_img":{)"
    R"("img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
    R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})";

RawResponse main_page_with_cookie(const std::string& value) {
  RawResponse page = RawResponse::ok("<html>home</html>");
  page.headers.push_back("Set-Cookie: buvid3=" + value + "; path=/; domain=.bilibili.com");
  page.headers.push_back("Set-Cookie: b_nut=1700000000; path=/");
  return page;
}

std::vector<RecordedRequest> requests_to(const RawHttpServer& server, std::string_view path) {
  std::vector<RecordedRequest> found;
  for (const RecordedRequest& request : server.requests()) {
    if (request.path() == path)
      found.push_back(request);
  }
  return found;
}

class ServiceSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    server_.set_response("/", main_page_with_cookie("ABC-123infoc"));
    server_.set_response(kApiPath, RawResponse::ok(kOkAnswer));
  }

  ServiceSessionOptions options() {
    ServiceSessionOptions options;
    const std::string origin = server_.url("");
    options.hosts = {origin, origin, origin, origin};
    options.timeout_ms_override = 5000;
    options.call_spacing_ms = 1;
    options.retry_delays_ms = {1, 2, 3};
    options.show_status = [this](std::string_view message) {
      std::lock_guard<std::mutex> lock(status_mutex_);
      statuses_.emplace_back(message);
    };
    return options;
  }

  std::vector<std::string> statuses() {
    std::lock_guard<std::mutex> lock(status_mutex_);
    return statuses_;
  }

  RawHttpServer server_;
  std::mutex status_mutex_;
  std::vector<std::string> statuses_;
};

TEST_F(ServiceSessionTest, IdentityAndCookieOnEveryCall) {
  ServiceSession session(options());
  for (CallKind kind : {CallKind::kList, CallKind::kInfo, CallKind::kPlay, CallKind::kOther}) {
    const ServiceResponse response = service_get_json(session, server_.url(kApiPath), kind);
    EXPECT_TRUE(response.ok()) << response.text;
    EXPECT_EQ(response.tries, 1);
  }

  const std::vector<RecordedRequest> all = server_.requests();
  ASSERT_EQ(all.size(), 5u);
  // The main page comes first, without a cookie, with the same identity.
  EXPECT_EQ(all[0].path(), "/");
  EXPECT_FALSE(all[0].has_header("Cookie"));
  for (const RecordedRequest& request : all) {
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(request.header("Referer"), server_.url("/"));
  }
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].path(), kApiPath);
    // Only buvid3 travels; other cookies of the main page stay behind.
    EXPECT_EQ(all[i].header("Cookie"), "buvid3=ABC-123infoc");
  }
  EXPECT_EQ(session.buvid3(), "ABC-123infoc");
  EXPECT_EQ(server_.request_count(), 5u);
}

// The cookie is for the service's own hosts alone, read as the client will
// connect: scheme, host and port. The real hosts are only named here; a
// foreign address never makes the session fetch a cookie.
TEST(ServiceSessionCookieRule, OnlyTheServicesOwnHostsTakeTheCookie) {
  ServiceSessionOptions options;
  options.hosts.comment_host = "http://127.0.0.1:8123";
  ServiceSession session(options);
  struct Case {
    std::string address;
    bool takes;
  };
  const std::vector<Case> cases = {
      {"https://api.bilibili.com/x/web-interface/view?bvid=BV1", true},
      {"https://API.Bilibili.com:443/x/player/wbi/playurl", true},
      {"https://space.bilibili.com/123/video", true},
      {"https://www.bilibili.com/video/BV1", true},
      {"http://127.0.0.1:8123/25800000001.xml", true},
      {"http://api.bilibili.com/x", false},
      {"https://api.bilibili.com:8443/x", false},
      {"https://comment.bilibili.com/1.xml", false},  // the comment host moved
      {"http://127.0.0.1:8124/1.xml", false},
      {"https://i0.hdslb.com/bfs/archive/cover.jpg", false},
      {"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/1.m4s", false},
      {"https://api.bilibili.com.example.org/x", false},
      {"https://api.bilibili.com@example.org/x", false},
      {"ftp://api.bilibili.com/x", false},
      {"not an address", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(session.takes_cookie(c.address), c.takes) << c.address;

  const std::string picture = "https://i0.hdslb.com/bfs/face/up1.jpg";
  EXPECT_EQ(session.cookie_for(picture), "");
  const WebRequestOptions request = session.request_for(picture);
  EXPECT_FALSE(request.cookies);
  EXPECT_EQ(request.headers, session.identity_headers());
  EXPECT_EQ(request.headers, "User-Agent: " + std::string(kBrowserUserAgent) +
                                 "\r\nReferer: https://www.bilibili.com/");
}

TEST_F(ServiceSessionTest, BuvidFromFingerCallWhenMainPageGivesNone) {
  server_.set_response("/", RawResponse::with_status(412, "<html>challenge</html>"));
  server_.set_response("/x/frontend/finger/spi",
                       RawResponse::ok(R"({"code":0,"data":{"b_3":"SPI-3infoc","b_4":"x"},)"
                                       R"("message":"ok"})"));
  ServiceSession session(options());
  EXPECT_TRUE(service_get_json(session, server_.url(kApiPath), CallKind::kInfo).ok());
  EXPECT_TRUE(service_get_json(session, server_.url(kApiPath), CallKind::kInfo).ok());

  EXPECT_EQ(requests_to(server_, "/").size(), 1u);
  EXPECT_EQ(requests_to(server_, "/x/frontend/finger/spi").size(), 1u);
  for (const RecordedRequest& request : requests_to(server_, kApiPath))
    EXPECT_EQ(request.header("Cookie"), "buvid3=SPI-3infoc");
}

TEST_F(ServiceSessionTest, MissingBuvidIsAskedForABoundedNumberOfTimes) {
  server_.set_response("/", RawResponse::ok("<html></html>"));
  server_.set_response("/x/frontend/finger/spi", RawResponse::with_status(500));
  ServiceSessionOptions settings = options();
  settings.buvid_attempts = 2;
  ServiceSession session(settings);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(service_get_json(session, server_.url(kApiPath), CallKind::kInfo).ok());

  EXPECT_EQ(requests_to(server_, "/").size(), 2u);
  EXPECT_EQ(requests_to(server_, "/x/frontend/finger/spi").size(), 2u);
  for (const RecordedRequest& request : requests_to(server_, kApiPath))
    EXPECT_FALSE(request.has_header("Cookie"));
}

struct RefusalCase {
  const char* name;
  RawResponse refusal;
  std::string shown;  // on the status line while waiting
};

std::vector<RefusalCase> refusal_cases() {
  return {
      {"Code412", RawResponse::ok(R"({"code":-412,"message":"请求被拦截","ttl":1})"), "请求被拦截"},
      {"Http412", RawResponse::with_status(412, "<html>challenge</html>"), "请求被拦截"},
      {"Code352", RawResponse::ok(R"({"code":-352,"message":"风控校验失败","ttl":1})"),
       "风控校验失败"},
      {"Code799", RawResponse::ok(R"({"code":-799,"message":"请求过于频繁，请稍后再试"})"),
       "请求过于频繁，请稍后再试"},
      {"Code799NoMessage", RawResponse::ok(R"({"code":-799})"), "错误代码:-799"},
      {"Voucher", RawResponse::ok(R"({"code":0,"message":"0","data":{"v_voucher":"voucher_1"}})"),
       "请求被拦截"},
  };
}

TEST_F(ServiceSessionTest, RefusalsAreWaitedOut) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    server_.clear_requests();
    {
      std::lock_guard<std::mutex> lock(status_mutex_);
      statuses_.clear();
    }
    std::atomic<int> api_calls{0};
    server_.set_handler([&](const RecordedRequest&) {
      return ++api_calls <= 2 ? c.refusal : RawResponse::ok(kOkAnswer);
    });
    ServiceSession session(options());
    const std::string url = server_.url("/refusing");
    const ServiceResponse response = service_get_json(session, url, CallKind::kList);
    EXPECT_TRUE(response.ok()) << response.text;
    EXPECT_EQ(response.tries, 3);
    EXPECT_EQ(requests_to(server_, "/refusing").size(), 3u);
    EXPECT_EQ(statuses(), std::vector<std::string>(2, c.shown));
  }
}

TEST_F(ServiceSessionTest, PermanentRefusalEndsAfterBoundedTries) {
  server_.set_response(kApiPath, RawResponse::ok(R"({"code":-799,"message":"请求过于频繁"})"));
  ServiceSession session(options());
  const ServiceResponse response =
      service_get_json(session, server_.url(kApiPath), CallKind::kList);
  EXPECT_FALSE(response.ok());
  EXPECT_TRUE(response.refused);
  EXPECT_EQ(response.tries, 4);  // the first and one after each of the three delays
  EXPECT_EQ(response.code, "-799");
  EXPECT_EQ(failure_text(response), "请求过于频繁");
  EXPECT_EQ(requests_to(server_, kApiPath).size(), 4u);
  EXPECT_EQ(statuses().size(), 3u);

  // The play address is asked on the window thread: no waiting by default.
  const ServiceResponse play = service_get_json(session, server_.url(kApiPath), CallKind::kPlay);
  EXPECT_TRUE(play.refused);
  EXPECT_EQ(play.tries, 1);
}

TEST_F(ServiceSessionTest, OtherFailuresAreNotRetried) {
  server_.set_response("/missing", RawResponse::ok(R"({"code":-404,"message":"啥都木有"})"));
  server_.set_response("/broken", RawResponse::with_status(500, "oops"));
  ServiceSession session(options());

  const ServiceResponse missing =
      service_get_json(session, server_.url("/missing"), CallKind::kInfo);
  EXPECT_EQ(missing.tries, 1);
  EXPECT_FALSE(missing.refused);
  EXPECT_EQ(missing.code, "-404");
  EXPECT_EQ(failure_text(missing), "啥都木有");

  const ServiceResponse broken = service_get_json(session, server_.url("/broken"), CallKind::kInfo);
  EXPECT_EQ(broken.tries, 1);
  EXPECT_EQ(broken.http_status, 500);
  EXPECT_EQ(failure_text(broken), "错误代码:");

  // Nothing listens on the closed server's port: a transport failure.
  std::string closed_url;
  {
    RawHttpServer closed;
    closed_url = closed.url("/x");
  }
  const ServiceResponse gone = service_get_json(session, closed_url, CallKind::kInfo);
  EXPECT_EQ(gone.tries, 1);
  EXPECT_EQ(gone.http_status, 0);
  EXPECT_NE(gone.transport, TransportFailure::kNone);
  EXPECT_FALSE(gone.ok());
  EXPECT_TRUE(statuses().empty());
}

TEST_F(ServiceSessionTest, SignedRequestMatchesThePublishedVector) {
  server_.set_response("/x/web-interface/nav", RawResponse::ok(kNavAnswer));
  server_.set_response("/x/signed", RawResponse::ok(kOkAnswer));
  ServiceSessionOptions settings = options();
  settings.unix_seconds = [] { return std::int64_t{1702204169}; };
  ServiceSession session(settings);

  const ServiceResponse response = service_get_signed_json(
      session, server_.url("/x/signed"), {{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}},
      CallKind::kList);
  EXPECT_TRUE(response.ok());
  const std::vector<RecordedRequest> signed_calls = requests_to(server_, "/x/signed");
  ASSERT_EQ(signed_calls.size(), 1u);
  EXPECT_EQ(signed_calls[0].target,
            "/x/signed?bar=514&foo=114&wts=1702204169&zab=1919810"
            "&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
  // The keys come through the session too: identity and cookie.
  const std::vector<RecordedRequest> nav = requests_to(server_, "/x/web-interface/nav");
  ASSERT_EQ(nav.size(), 1u);
  EXPECT_EQ(nav[0].header("Cookie"), "buvid3=ABC-123infoc");
  EXPECT_EQ(nav[0].header("User-Agent"), kBrowserUserAgent);

  EXPECT_TRUE(service_get_signed_json(session, server_.url("/x/signed"), {}, CallKind::kList).ok());
  EXPECT_EQ(requests_to(server_, "/x/web-interface/nav").size(), 1u);
}

TEST_F(ServiceSessionTest, RefusedSignatureFetchesKeysAgain) {
  std::atomic<int> nav_calls{0};
  std::atomic<int> signed_calls{0};
  server_.set_handler([&](const RecordedRequest& request) {
    if (request.path() == "/x/web-interface/nav") {
      // The second answer holds other keys, as after a change of keys.
      if (++nav_calls == 1)
        return RawResponse::ok(kNavAnswer);
      return RawResponse::ok(R"({"code":-101,"data":{"wbi_img":{)"
                             R"("img_url":"https://h/0123456789abcdef0123456789abcdef.png",)"
                             R"("sub_url":"https://h/fedcba9876543210fedcba9876543210.png"}}})");
    }
    if (++signed_calls == 1)
      return RawResponse::ok(R"({"code":-352,"message":"-352","data":{"v_voucher":"voucher_x"}})");
    return RawResponse::ok(kOkAnswer);
  });
  ServiceSession session(options());
  const ServiceResponse response =
      service_get_signed_json(session, server_.url("/x/resigned"), {{"mid", "1"}}, CallKind::kList);
  EXPECT_TRUE(response.ok());
  EXPECT_EQ(response.tries, 2);
  EXPECT_EQ(nav_calls.load(), 2);
  const std::vector<RecordedRequest> calls = requests_to(server_, "/x/resigned");
  ASSERT_EQ(calls.size(), 2u);
  const std::string first_query = calls[0].target.substr(calls[0].target.find('?') + 1);
  const std::string second_query = calls[1].target.substr(calls[1].target.find('?') + 1);
  const std::string expected_second = wbi_signed_query(
      {{"mid", "1"}},
      wbi_mixin_key("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"),
      std::stoll(second_query.substr(second_query.find("wts=") + 4)));
  EXPECT_EQ(second_query, expected_second);
  EXPECT_NE(first_query.substr(first_query.find("w_rid=")),
            second_query.substr(second_query.find("w_rid=")));
}

// Calls of one kind start a spacing apart, whoever makes them and however
// many come together; kinds do not wait for each other; 0 is no limit.
TEST(CallRateLimit, EachKindKeepsItsOwnSpacing) {
  using std::chrono::milliseconds;
  const CallRateLimit::Clock::time_point t0{};
  CallRateLimit limit(milliseconds(200));
  EXPECT_EQ(limit.reserve(0, t0), t0);
  EXPECT_EQ(limit.reserve(0, t0), t0 + milliseconds(200));  // came together: waits
  EXPECT_EQ(limit.reserve(0, t0 + milliseconds(50)), t0 + milliseconds(400));
  EXPECT_EQ(limit.reserve(1, t0), t0);  // another kind: no wait
  EXPECT_EQ(limit.reserve(2, t0 + milliseconds(10)), t0 + milliseconds(10));
  // A call long after the last one starts at once.
  EXPECT_EQ(limit.reserve(0, t0 + milliseconds(5000)), t0 + milliseconds(5000));

  CallRateLimit off(milliseconds(0));
  EXPECT_EQ(off.reserve(0, t0), t0);
  EXPECT_EQ(off.reserve(0, t0), t0);
}

}  // namespace
}  // namespace pelmora
