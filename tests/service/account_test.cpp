// The account behind the session's login, from the navigation call, against
// a loopback stand-in for the API host.
#include "service/account.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "service/service_call.h"
#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;

constexpr char kNavPath[] = "/x/web-interface/nav";
// This JSON fragment is spliced into both nav answers, logged in or not; the session's signer
// reads its keys from it, which the expired-login test checks.
constexpr char kWbiImg[] =
    R"("wbi_img":{"img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
    R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"})";

// Builds a code-0 answer with isLogin true; vip_status goes in as vipStatus while vipType stays 2,
// so only the status decides premium, and mid is a 16-digit JSON number that must come back as
// text with every digit.
std::string logged_in_nav(int vip_status) {
  return R"({"code":0,"message":"0","ttl":1,"data":{"isLogin":true,"email_verified":1,)"
         R"("face":"https://i1.hdslb.com/bfs/face/a1b2.jpg","level_info":{"current_level":5},)"
         R"("mid":3493118494116797,"money":12.5,"uname":"扫码的人","vipDueDate":1767000000000,)"
         R"("vipStatus":)" +
         std::to_string(vip_status) + R"(,"vipType":2,)" + kWbiImg + "}}";
}

std::string logged_out_nav() {
  return R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false,)" +
         std::string(kWbiImg) + "}}";
}

// A complete set of login cookies; the tests only check that SESSDATA reaches the server in the
// Cookie header.
LoginCookies some_login() {
  LoginCookies login;
  login.sessdata = "5a1b2c3d%2C1767000000%2Cfe9d8*c1CjAx";
  login.bili_jct = "f610640a37f51f6266f6b83cfc5eedbb";
  login.dede_user_id = "3493118494116797";
  return login;
}

class AccountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    server_.set_response("/", RawResponse::ok("<html></html>"));
    ServiceSessionOptions options;
    const std::string origin = server_.url("");
    // All five hosts point at the one loopback server, so whichever host a call uses, it gets the
    // scripted answers.
    options.hosts = {origin, origin, origin, origin, origin};
    options.timeout_ms_override = 5000;
    // A 5 s timeout and a 1 ms retry delay keep the failing cases (HTTP 500, stopped server)
    // quick.
    options.retry_delays_ms = {1};
    // The callback appends under mutex_, the same lock expiry_count takes, so counts always read a
    // whole list.
    options.login_expired = [this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      expiries_.emplace_back(text);
    };
    session_ = std::make_unique<ServiceSession>(options);
  }

  int expiry_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(expiries_.size());
  }

  RawHttpServer server_;
  std::unique_ptr<ServiceSession> session_;
  std::mutex mutex_;
  std::vector<std::string> expiries_;
};

TEST_F(AccountTest, LoggedInAccount) {
  // vipStatus 1 is the only premium case; 0 and 2 must both read as not premium.
  for (const auto& [vip_status, premium] :
       std::vector<std::pair<int, bool>>{{1, true}, {0, false}, {2, false}}) {
    SCOPED_TRACE(vip_status);
    server_.set_response(kNavPath, RawResponse::ok(logged_in_nav(vip_status)));
    session_->set_login(some_login());
    const Account account = fetch_account(*session_);
    EXPECT_TRUE(account.answered) << account.error;
    EXPECT_TRUE(account.logged_in);
    EXPECT_EQ(account.name, "扫码的人");
    EXPECT_EQ(account.face, "https://i1.hdslb.com/bfs/face/a1b2.jpg");
    EXPECT_EQ(account.mid, "3493118494116797");  // every digit of a 16-digit mid
    EXPECT_EQ(account.premium, premium);
    EXPECT_EQ(account.error, "");
  }
  // Checked once after the loop: the last nav call carried the login as a SESSDATA cookie.
  EXPECT_NE(server_.last_request().header("Cookie").find("SESSDATA="), std::string::npos);
  EXPECT_EQ(expiry_count(), 0);
}

TEST_F(AccountTest, NotLoggedInAndExpiredLogins) {
  server_.set_response(kNavPath, RawResponse::ok(logged_out_nav()));
  // Without a login: the plain answer.
  Account account = fetch_account(*session_);
  EXPECT_TRUE(account.answered);
  EXPECT_FALSE(account.logged_in);
  EXPECT_EQ(account.name, "");
  EXPECT_EQ(expiry_count(), 0);

  // With one the service no longer takes: the login ends, told once.
  session_->set_login(some_login());
  // With a login set, the -101 answer moves the session to kExpired and calls login_expired
  // exactly once.
  account = fetch_account(*session_);
  EXPECT_TRUE(account.answered);
  EXPECT_FALSE(account.logged_in);
  EXPECT_EQ(session_->login_status(), LoginStatus::kExpired);
  EXPECT_EQ(expiry_count(), 1);
  // The signer still finds its keys in that answer.
  EXPECT_EQ(session_->signer().mixin_key().size(), 32u);
  // Reading the signer's keys after that answer does not report the expiry a second time.
  EXPECT_EQ(expiry_count(), 1);
}

TEST_F(AccountTest, FailedCallSaysWhy) {
  struct Case {
    const char* name;
    RawResponse answer;
    std::string error;
  };
  // An empty expected error means the call counts as answered; a v_voucher in a code-0 answer is
  // taken as a refused request, and isLogin false without a login is a plain answer.
  const std::vector<Case> cases = {
      {"server error", RawResponse::with_status(500, "oops"), "服务回答 HTTP 500"},
      {"service error", RawResponse::ok(R"({"code":-400,"message":"请求错误"})"), "请求错误"},
      {"refused signature", RawResponse::ok(R"({"code":0,"data":{"v_voucher":"v1"}})"),
       "请求被拦截"},
      {"logged in says nobody", RawResponse::ok(R"({"code":0,"data":{"isLogin":false}})"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set_response(kNavPath, c.answer);
    const Account account = fetch_account(*session_);
    EXPECT_EQ(account.answered, c.error.empty());
    EXPECT_FALSE(account.logged_in);
    EXPECT_EQ(account.error, c.error);
  }
  // With the server stopped, the call cannot connect and reports that rather than an HTTP status.
  server_.stop();
  EXPECT_EQ(fetch_account(*session_).error, "无法连接服务");
}

}  // namespace
}  // namespace pelmora
