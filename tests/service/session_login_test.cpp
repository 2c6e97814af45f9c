// The login in the session: which hosts get its cookies, and what a -101
// answer to a call made with them does: once told, the run goes on logged out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/service_call.h"
#include "service/service_session.h"
#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

// Builds a complete login with fixed values and only the user id varying, so two results compare
// equal unless their ids differ; the tests use "4211" to tell a replacement login from the first
// one.
LoginCookies some_login(std::string user = "4210") {
  LoginCookies login;
  login.sessdata = "8a1b2c3d%2C1767000000%2C4e5f6*a1CjBx";
  login.bili_jct = "0123456789abcdef0123456789abcdef";
  login.dede_user_id = std::move(user);
  login.dede_user_id_md5 = "1a2b3c4d5e6f7a8b";
  login.sid = "ab12cd34";
  login.refresh_token = "fedcba9876543210fedcba9876543210";
  return login;
}

// Login cookies go to the API, video page, comment and login hosts; buvid3
// to those and the space host; neither to pictures, files or look-alikes.
// The real hosts are only named here, never asked.
TEST(SessionCookieHosts, WhichAddressTakesWhichCookies) {
  ServiceSessionOptions options;
  // The comment host is moved to a local address, so the table below expects that address to take
  // both cookies and the old comment host to take neither.
  options.hosts.comment_host = "http://127.0.0.1:8123";
  ServiceSession session(options);
  // buvid is what takes_cookie should answer for the address, login what takes_login_cookie should
  // answer.
  struct Case {
    std::string address;
    bool buvid;
    bool login;
  };
  // Matching goes by scheme, host and port. An upper-case host or an explicit :443 still matches,
  // but plain http or port 8443 on the API host does not. A known name used as a prefix of another
  // host, as user-info before '@' or inside a query is refused, and the empty address takes
  // nothing.
  const std::vector<Case> cases = {
      {"https://api.bilibili.com/x/player/wbi/playurl?avid=1", true, true},
      {"https://API.bilibili.com:443/x/web-interface/nav", true, true},
      {"https://www.bilibili.com/video/BV1xx411c7mD", true, true},
      {"https://www.bilibili.com/correspond/1/ab", true, true},
      {"http://127.0.0.1:8123/25800000001.xml", true, true},
      {"https://passport.bilibili.com/x/passport-login/web/qrcode/poll", true, true},
      {"https://space.bilibili.com/123/video", true, false},
      {"https://comment.bilibili.com/1.xml", false, false},  // the comment host moved
      {"http://api.bilibili.com/x", false, false},
      {"https://api.bilibili.com:8443/x", false, false},
      {"https://i0.hdslb.com/bfs/face/up1.jpg", false, false},
      {"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/1.m4s", false, false},
      {"https://cn-gdfs-cm-01-01.bilivideo.com/upgcxcode/1.m4s", false, false},
      {"https://passport.biligame.com/crossDomain?x=1", false, false},
      {"https://api.bilibili.com.example.org/x", false, false},
      {"https://api.bilibili.com@example.org/x", false, false},
      {"https://example.org/?https://api.bilibili.com/", false, false},
      {"", false, false},
  };
  // Both predicates are checked for every address, and the address is printed on failure so a
  // failing row names itself.
  for (const Case& c : cases) {
    EXPECT_EQ(session.takes_cookie(c.address), c.buvid) << c.address;
    EXPECT_EQ(session.takes_login_cookie(c.address), c.login) << c.address;
  }
}

// Runs two local servers: space_ fills the second host slot and main_ fills the others. The
// fixture also keeps what the session reports through its two callbacks.
class SessionLoginTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before any session in these tests makes a call.
  static void SetUpTestSuite() { global_http_init(); }

  // The root page's Set-Cookie carries the buvid3 value B3-infoc that every expected Cookie header
  // below begins with. /x/ok answers code 0 and /x/nologin answers -101.
  void SetUp() override {
    RawResponse page = RawResponse::ok("<html></html>");
    page.headers.push_back("Set-Cookie: buvid3=B3-infoc; path=/; domain=.bilibili.com");
    main_.set_response("/", page);
    main_.set_response("/x/ok", RawResponse::ok(R"({"code":0,"message":"0","data":{}})"));
    main_.set_response("/x/nologin", RawResponse::ok(R"({"code":-101,"message":"账号未登录"})"));
    space_.set_response("/123", RawResponse::ok("<html>space</html>"));
  }

  // Short timeout, 1 ms call spacing and a single 1 ms retry delay keep refused calls fast.
  // Passing false leaves login_expired unset so the status-line fallback can be tested.
  ServiceSessionOptions options(bool with_expiry_callback = true) {
    ServiceSessionOptions options;
    const std::string origin = main_.url("");
    options.hosts = {origin, space_.url(""), origin, origin, origin};
    options.timeout_ms_override = 5000;
    options.call_spacing_ms = 1;
    options.retry_delays_ms = {1};
    // Both callbacks append under mutex_ because the many-thread test makes calls from several
    // threads at once.
    options.show_status = [this](std::string_view text) { record(statuses_, text); };
    if (with_expiry_callback)
      options.login_expired = [this](std::string_view text) { record(expiries_, text); };
    return options;
  }

  void record(std::vector<std::string>& list, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    list.emplace_back(text);
  }
  // Returns a copy taken under the lock, so a test can read it while other threads may still
  // record.
  std::vector<std::string> expiries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return expiries_;
  }
  std::vector<std::string> statuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }

  // Clears both servers' logs, makes one call and reads the Cookie header of the last request the
  // addressed server saw. The server is chosen by URL prefix, and clearing first means the header
  // read belongs to this call.
  std::string cookie_sent_to(ServiceSession& session, const std::string& url) {
    main_.clear_requests();
    space_.clear_requests();
    service_get_json(session, url, CallKind::kOther);
    RawHttpServer& server = url.starts_with(space_.url("")) ? space_ : main_;
    return server.last_request().header("Cookie");
  }

  RawHttpServer main_;
  RawHttpServer space_;
  std::mutex mutex_;
  std::vector<std::string> expiries_;
  std::vector<std::string> statuses_;
};

TEST_F(SessionLoginTest, LoginCookiesTravelBesideBuvidToTheirHostsOnly) {
  ServiceSession session(options());
  // A fresh session is logged out and sends buvid3 alone.
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedOut);
  EXPECT_EQ(cookie_sent_to(session, main_.url("/x/ok")), "buvid3=B3-infoc");

  session.set_login(some_login());
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedIn);
  EXPECT_EQ(session.login(), some_login());
  // Every cookie as the service wrote it; the refresh token is no cookie.
  EXPECT_EQ(cookie_sent_to(session, main_.url("/x/ok")),
            "buvid3=B3-infoc; SESSDATA=8a1b2c3d%2C1767000000%2C4e5f6*a1CjBx; "
            "bili_jct=0123456789abcdef0123456789abcdef; DedeUserID=4210; "
            "DedeUserID__ckMd5=1a2b3c4d5e6f7a8b; sid=ab12cd34");
  // The space host gets buvid3 but no login cookies, matching the host table above.
  EXPECT_EQ(cookie_sent_to(session, space_.url("/123")), "buvid3=B3-infoc");
  // A picture host gets no cookie at all, which cookie_for shows as an empty header.
  EXPECT_EQ(session.cookie_for("https://i0.hdslb.com/bfs/face/up1.jpg"), "");

  // A value that would add a header or a cookie is never sent.
  LoginCookies forged = some_login();
  // Each forged value carries a separator: CR LF would open a new header line and the semicolon a
  // new cookie.
  forged.sid = "x\r\nX-Injected: 1";
  forged.dede_user_id = "1; admin=1";
  session.set_login(forged);
  // Only the two forged cookies, sid and DedeUserID, are dropped. The rest still go out in their
  // usual order, so one bad value does not cost the whole login.
  EXPECT_EQ(session.cookie_for(main_.url("/x/ok")),
            "buvid3=B3-infoc; SESSDATA=8a1b2c3d%2C1767000000%2C4e5f6*a1CjBx; "
            "bili_jct=0123456789abcdef0123456789abcdef; DedeUserID__ckMd5=1a2b3c4d5e6f7a8b");

  // Clearing a login is not an expiry: the state returns to kLoggedOut and no callback fires.
  session.clear_login();
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedOut);
  EXPECT_EQ(cookie_sent_to(session, main_.url("/x/ok")), "buvid3=B3-infoc");
  EXPECT_TRUE(expiries().empty());
}

TEST_F(SessionLoginTest, RefusedLoginExpiresOnceAndTheRunGoesOnLoggedOut) {
  ServiceSession session(options());
  session.set_login(some_login());
  // A -101 answer comes back as the text "-101" in the response's code.
  const ServiceResponse refused =
      service_get_json(session, main_.url("/x/nologin"), CallKind::kInfo);
  EXPECT_EQ(refused.code, "-101");
  EXPECT_EQ(refused.tries, 1);  // no refusal: not tried again
  // The callback receives the fixed expiry text exactly once.
  EXPECT_EQ(expiries(), std::vector<std::string>{std::string(kLoginExpiredText)});
  EXPECT_EQ(kLoginExpiredText, "登录已过期，请重新扫码登录");
  // kExpired is a state distinct from kLoggedOut, and in it the login itself is still held.
  EXPECT_EQ(session.login_status(), LoginStatus::kExpired);
  // The login stays known (its file is the caller's), but is no longer sent.
  EXPECT_EQ(session.login(), some_login());
  // Only buvid3 is sent from now on, even to the address that refused.
  EXPECT_EQ(cookie_sent_to(session, main_.url("/x/ok")), "buvid3=B3-infoc");
  EXPECT_EQ(cookie_sent_to(session, main_.url("/x/nologin")), "buvid3=B3-infoc");
  // The second -101 had no login to refuse, so the expiry count stays at one.
  EXPECT_EQ(expiries().size(), 1u);
  // With a callback set, the expiry is not also shown on the status line.
  EXPECT_TRUE(statuses().empty());

  // A new login is sent again, and its own expiry is told again.
  session.set_login(some_login("4211"));
  // set_login leaves kExpired for kLoggedIn, and the new user id goes out again.
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedIn);
  EXPECT_NE(cookie_sent_to(session, main_.url("/x/ok")).find("DedeUserID=4211"), std::string::npos);
  // A refusal of the new login is its own expiry, which brings the count to two.
  service_get_json(session, main_.url("/x/nologin"), CallKind::kInfo);
  EXPECT_EQ(expiries().size(), 2u);
}

TEST_F(SessionLoginTest, NoExpiryWithoutLoginCookies) {
  // Logged out: -101 is the plain answer, nothing to tell.
  ServiceSession logged_out(options());
  // Without login cookies a -101 is an ordinary answer, and the state stays kLoggedOut.
  service_get_json(logged_out, main_.url("/x/nologin"), CallKind::kInfo);
  EXPECT_EQ(logged_out.login_status(), LoginStatus::kLoggedOut);

  // Logged in, but the -101 came from the space host, which got no login.
  space_.set_response("/x/nologin", RawResponse::ok(R"({"code":-101})"));
  ServiceSession session(options());
  session.set_login(some_login());
  // The space host never receives the login, so its -101 cannot refer to it and the session stays
  // logged in.
  service_get_json(session, space_.url("/x/nologin"), CallKind::kInfo);
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedIn);

  // A refusal of a login that was replaced meanwhile leaves the new one.
  const PreparedRequest earlier = session.prepare(main_.url("/x/ok"));
  EXPECT_NE(earlier.login_generation, 0u);
  EXPECT_EQ(session.prepare(space_.url("/123")).login_generation, 0u);
  session.set_login(some_login("4211"));
  // Refusing the replaced login's generation leaves the new login alone, and generation 0, a
  // request that carried no login, expires nothing.
  session.login_refused(earlier.login_generation);
  session.login_refused(0);
  EXPECT_EQ(session.login_status(), LoginStatus::kLoggedIn);

  // None of the three cases reached either callback.
  EXPECT_TRUE(expiries().empty());
  EXPECT_TRUE(statuses().empty());
}

TEST_F(SessionLoginTest, ExpiryGoesToTheStatusLineWithoutACallback) {
  ServiceSession session(options(false));
  session.set_login(some_login());
  // Three refusals in a row still give one status line, because after the first one the later
  // calls carry no login.
  for (int i = 0; i < 3; ++i) service_get_json(session, main_.url("/x/nologin"), CallKind::kInfo);
  EXPECT_EQ(statuses(), std::vector<std::string>{std::string(kLoginExpiredText)});
}

TEST_F(SessionLoginTest, ManyThreadsRefusedTogetherTellOnce) {
  // Calls of several threads are refused while others still carry the login.
  constexpr int kThreads = 6;
  // Counts the requests the handler answered, across all threads.
  std::atomic<int> arrived{0};
  // The handler answers every request to main_ with -101, /x/many included.
  main_.set_handler([&](const RecordedRequest&) {
    ++arrived;
    return RawResponse::ok(R"({"code":-101,"message":"账号未登录"})");
  });
  ServiceSession session(options());
  session.buvid3();
  session.set_login(some_login());
  std::vector<std::thread> threads;
  // Six threads make three calls each, so some calls can still be prepared with the login after
  // another thread's refusal has expired it.
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int call = 0; call < 3; ++call)
        service_get_json(session, main_.url("/x/many"), CallKind::kOther);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Many refusals produce one expiry, and the state ends as kExpired.
  EXPECT_EQ(expiries().size(), 1u);
  EXPECT_EQ(session.login_status(), LoginStatus::kExpired);
  // GE rather than EQ allows requests beyond the 18 calls made by the threads.
  EXPECT_GE(arrived.load(), kThreads * 3);
}

}  // namespace
}  // namespace pelmora
