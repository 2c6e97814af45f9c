// The process's login: read at start, carried across sessions, renewed once
// and saved, against a loopback stand-in for the login host.
#include "app/app_login.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "web/http_global.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;

constexpr char kInfoPath[] = "/x/passport-login/web/cookie/info";

// A complete login with a refresh token, so save_app_login has something to keep and
// refresh_app_login has something to renew; fixed values make the comparisons exact.
LoginCookies kept_login() {
  LoginCookies login;
  login.sessdata = "old5a1b%2C1767000000%2Cfe9d8*c1";
  login.bili_jct = "0ld0ld0ld0ld0ld0ld0ld0ld0ld0ld00";
  login.dede_user_id = "4210";
  login.dede_user_id_md5 = "1a2b3c4d5e6f7a8b";
  login.sid = "oldsid12";
  login.refresh_token = "45240a041836905fe953e3b98b83d751";
  return login;
}

// Each test gets a fresh run folder and its own RawHttpServer, and every host of ctx_ points at
// that server, so all login traffic stays on loopback.
class AppLoginTest : public ::testing::Test {
 protected:
  // Done once for the suite, before any session makes a request.
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    const std::string origin = server_.url("");
    ctx_.hosts = {origin, origin, origin, origin, origin};
    ServiceSessionOptions options;
    // A 5 s timeout and an empty list of retry delays, so a failing reply ends the call instead of
    // being tried again.
    options.timeout_ms_override = 5000;
    options.retry_delays_ms = {};
    make_service_session(ctx_, options);
  }

  // Declared before ctx_, which is built from dir_.str(); members are initialised in declaration
  // order.
  test::TempDir dir_;
  RawHttpServer server_;
  AppContext ctx_{dir_.str()};
};

TEST_F(AppLoginTest, KeptLoginIsSetAndFollowsNewSessions) {
  EXPECT_EQ(login_file(ctx_), dir_ / "配置/登录.json");
  // With no file yet, loading gives kNoFile and the session stays logged out.
  EXPECT_EQ(load_app_login(ctx_).state, LoginFileState::kNoFile);
  EXPECT_EQ(current_session(ctx_)->login_status(), LoginStatus::kLoggedOut);

  // Saving also sets the login on the session that is already handed out, not only on disk.
  ASSERT_TRUE(save_app_login(ctx_, kept_login()));
  EXPECT_EQ(current_session(ctx_)->login(), kept_login());
  // A new context on the same folder reads the file back through load_app_login.
  AppContext next(dir_.str());
  next.hosts = ctx_.hosts;
  EXPECT_EQ(load_app_login(next).state, LoginFileState::kLoggedIn);
  EXPECT_EQ(current_session(next)->login(), kept_login());

  // Another login host makes another session, with the same login.
  ServiceSession* before = current_session(next);
  // Changing only login_host gives a new session, and the kept login is carried into it.
  next.hosts.login_host = "http://127.0.0.1:9";
  ServiceSession* after = current_session(next);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->login_status(), LoginStatus::kLoggedIn);

  bool had_login = false;
  // remove_app_login reports through had_login whether a file was there; removing again still
  // succeeds, with had_login false.
  ASSERT_TRUE(remove_app_login(next, &had_login));
  EXPECT_TRUE(had_login);
  EXPECT_FALSE(std::filesystem::exists(login_file(next)));
  EXPECT_EQ(current_session(next)->login_status(), LoginStatus::kLoggedOut);
  ASSERT_TRUE(remove_app_login(next, &had_login));
  EXPECT_FALSE(had_login);

  // A broken file is logged out, and says so without its contents.
  test::write_file(login_file(ctx_), "{\"SESSDATA\": oops");
  AppContext broken(dir_.str());
  EXPECT_EQ(load_app_login(broken).state, LoginFileState::kBroken);
  EXPECT_EQ(current_session(broken)->login_status(), LoginStatus::kLoggedOut);
  // The status title moves away from the plain program name to tell of the broken file, and none
  // of the file's text appears in it.
  EXPECT_NE(broken.status_line.status_title(), "Pelmora");
  EXPECT_EQ(broken.status_line.status_title().find("oops"), std::string::npos);
}

// A renewal that fails, or is refused, keeps the file as it was; a refusal
// of the login itself ends it for the run.
TEST_F(AppLoginTest, RefreshFailuresKeepTheFile) {
  ASSERT_TRUE(save_app_login(ctx_, kept_login()));
  // The saved bytes, compared after each failed renewal.
  const std::string file = test::read_file(login_file(ctx_));
  struct Case {
    const char* name;
    RawResponse answer;
    LoginStatus status_after;
  };
  // A 404 page and code -412 leave the login in force; code -101 marks it expired.
  const Case cases[] = {
      {"missing", RawResponse::with_status(404, "<html>404</html>"), LoginStatus::kLoggedIn},
      {"refused", RawResponse::ok(R"({"code":-412,"message":"请求被拦截"})"),
       LoginStatus::kLoggedIn},
      {"logged out", RawResponse::ok(R"({"code":-101,"message":"账号未登录"})"),
       LoginStatus::kExpired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set_response(kInfoPath, c.answer);
    // Every case returns kFailed, and none of them rewrites the file.
    EXPECT_EQ(refresh_app_login(ctx_), LoginRefreshState::kFailed);
    EXPECT_EQ(test::read_file(login_file(ctx_)), file);
    EXPECT_EQ(current_session(ctx_)->login_status(), c.status_after);
  }
  // Expired for the run: nothing more is asked.
  server_.clear_requests();
  // Once expired, a renewal is not attempted: kNotNeeded and no request reaches the server.
  EXPECT_EQ(refresh_app_login(ctx_), LoginRefreshState::kNotNeeded);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AppLoginTest, RenewedLoginIsSaved) {
  ASSERT_TRUE(save_app_login(ctx_, kept_login()));
  // The check answers that a renewal is due.
  server_.set_response(kInfoPath, RawResponse::ok(R"({"code":0,"message":"0","ttl":1,)"
                                                  R"("data":{"refresh":true,"timestamp":)"
                                                  R"(1684466082562}})"));
  // The page answers any encrypted time: the stand-in cannot read it.
  server_.set_handler([](const test::RecordedRequest& request) {
    // Only paths under /correspond/1/ get the page; anything else is a 404.
    if (request.path().starts_with("/correspond/1/"))
      return RawResponse::ok("<div id=\"1-name\">b0cc8411ded2f9db2cff2edb3123acac</div>");
    return RawResponse::with_status(404);
  });
  // The renewal reply carries the new refresh token in its body and the new cookies as set-cookie
  // headers.
  RawResponse renewed =
      RawResponse::ok(R"({"code":0,"message":"0","ttl":1,"data":{"status":0,"message":"",)"
                      R"("refresh_token":"ae1bd1149b56af9743ffe7bbbeff3e51"}})");
  for (const char* line : {"set-cookie: SESSDATA=new7c8d%2C1780000000%2Cab12*c1; Path=/",
                           "set-cookie: bili_jct=new0new0new0new0new0new0new0new0; Path=/",
                           "set-cookie: DedeUserID=4210; Path=/",
                           "set-cookie: DedeUserID__ckMd5=1a2b3c4d5e6f7a8b; Path=/",
                           "set-cookie: sid=newsid34; Path=/"})
    renewed.headers.push_back(line);
  // Both the renewal and its confirmation succeed, so the whole sequence can finish.
  server_.set_response("/x/passport-login/web/cookie/refresh", renewed);
  server_.set_response("/x/passport-login/web/confirm/refresh",
                       RawResponse::ok(R"({"code":0,"message":"0","ttl":1})"));

  // kRefreshed comes only after every step; then the file holds the new SESSDATA and refresh
  // token, and the session holds exactly the cookies in the file.
  ASSERT_EQ(refresh_app_login(ctx_), LoginRefreshState::kRefreshed);
  const LoginFileLoad saved = load_login(login_file(ctx_));
  ASSERT_EQ(saved.state, LoginFileState::kLoggedIn);
  EXPECT_EQ(saved.cookies.sessdata, "new7c8d%2C1780000000%2Cab12*c1");
  EXPECT_EQ(saved.cookies.refresh_token, "ae1bd1149b56af9743ffe7bbbeff3e51");
  EXPECT_EQ(saved.cookies, current_session(ctx_)->login());
}

}  // namespace
}  // namespace pelmora
