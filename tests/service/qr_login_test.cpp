// QR login against a loopback stand-in for the login host that answers as the
// service does: the code, each state of the poll, and the cookies of a
// finished login from the Set-Cookie lines and from the cross-domain address.
#include "service/qr_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;

// The login tests tell generate calls from poll calls only by these paths.
constexpr char kGeneratePath[] = "/x/passport-login/web/qrcode/generate";
constexpr char kPollPath[] = "/x/passport-login/web/qrcode/poll";
// The same key is put into the generate answer and must come back in the poll query.
constexpr char kKey[] = "8587cf8106a0b863c46d6bab913537f6";

// Secret-looking values that must never show in a text for users.
constexpr char kSessdata[] = "5a1b2c3d%2C1767000000%2Cfe9d8*c1CjAx";
constexpr char kBiliJct[] = "f610640a37f51f6266f6b83cfc5eedbb";
constexpr char kRefreshToken[] = "45240a041836905fe953e3b98b83d751";

// Builds a poll body by plain concatenation with the outer code 0 and the login state in
// data.code. Nothing is escaped, so message, url and token must hold no quote. For example,
// poll_answer(86101, "未扫码") gives an empty url and token.
std::string poll_answer(int state, std::string_view message, std::string_view url = "",
                        std::string_view refresh_token = "") {
  return R"({"code":0,"message":"0","ttl":1,"data":{"url":")" + std::string(url) +
         R"(","refresh_token":")" + std::string(refresh_token) + R"(","timestamp":0,"code":)" +
         std::to_string(state) + R"(,"message":")" + std::string(message) + R"("}})";
}

std::string cross_domain_url(std::string_view sessdata) {
  return "https://passport.biligame.com/x/passport-login/web/crossDomain?DedeUserID=4210"
         "\\u0026DedeUserID__ckMd5=1a2b3c4d5e6f7a8b\\u0026Expires=1767000000\\u0026SESSDATA=" +
         std::string(sessdata) + "\\u0026bili_jct=" + kBiliJct +
         "\\u0026gourl=https%3A%2F%2Fpassport.bilibili.com";
}

// Adds five cookie header lines, one spelled Set-Cookie and the rest lower case, so reading them
// must ignore the header's case. Only these lines carry sid.
RawResponse with_login_cookies(std::string body) {
  RawResponse answer = RawResponse::ok(std::move(body));
  for (const std::string& line :
       {"set-cookie: SESSDATA=" + std::string(kSessdata) +
            "; Path=/; Domain=bilibili.com; Expires=Sat, 04 Mar 2027 07:30:09 GMT; HttpOnly; "
            "Secure",
        "set-cookie: bili_jct=" + std::string(kBiliJct) + "; Path=/; Domain=bilibili.com",
        std::string("set-cookie: DedeUserID=4210; Path=/; Domain=bilibili.com"),
        std::string("set-cookie: DedeUserID__ckMd5=1a2b3c4d5e6f7a8b; Path=/; Domain=bilibili.com"),
        std::string("Set-Cookie: sid=ab12cd34; Path=/; Domain=bilibili.com")})
    answer.headers.push_back(line);
  return answer;
}

// Besides the three values, even the cookie name SESSDATA must not appear in text meant for users.
void expect_no_secret(std::string_view text) {
  for (std::string_view secret : {std::string_view(kSessdata), std::string_view(kBiliJct),
                                  std::string_view(kRefreshToken), std::string_view("SESSDATA")})
    EXPECT_EQ(text.find(secret), std::string_view::npos) << text;
}

class QrLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    server_.set_response("/", RawResponse::ok("<html></html>"));
    ServiceSessionOptions options;
    // All three hosts point at the one server, so the generate and poll calls are both recorded.
    options.hosts.login_host = server_.url("");
    options.hosts.video_page_host = server_.url("");
    options.hosts.api_host = server_.url("");
    options.timeout_ms_override = 5000;
    options.retry_delays_ms = {1};
    session_ = std::make_unique<ServiceSession>(options);
  }

  // Installs the poll answer, then polls once with kKey.
  QrLoginPoll poll_with(RawResponse answer) {
    server_.set_response(kPollPath, std::move(answer));
    return poll_qr_login(*session_, kKey);
  }

  RawHttpServer server_;
  std::unique_ptr<ServiceSession> session_;
};

TEST_F(QrLoginTest, StartGivesTheCodeToShowAndTheKey) {
  server_.set_response(
      kGeneratePath,
      RawResponse::ok(R"({"code":0,"message":"0","ttl":1,"data":{"url":"https://passport.)"
                      R"(bilibili.com/h5-app/passport/login/scan?navhide=1\u0026qrcode_key=)" +
                      std::string(kKey) + R"(\u0026from=","qrcode_key":")" + kKey + R"("}})"));
  const QrLoginStart start = start_qr_login(*session_);
  ASSERT_TRUE(start.ok) << start.error;
  EXPECT_EQ(start.qrcode_key, kKey);
  EXPECT_EQ(start.url,
            "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1"
            "&qrcode_key=" +
                std::string(kKey) + "&from=");
  const test::RecordedRequest request = server_.last_request();
  EXPECT_EQ(request.target, kGeneratePath);
  EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
  EXPECT_EQ(request.header("Referer"), server_.url("/"));

  struct Case {
    const char* name;
    RawResponse answer;
    std::string error;
  };
  // Each failure maps to its own user text. An answer with code 0 but no qrcode_key counts as a
  // failure too.
  const std::vector<Case> failures = {
      {"service error", RawResponse::ok(R"({"code":-400,"message":"请求错误"})"), "请求错误"},
      {"no key", RawResponse::ok(R"({"code":0,"data":{"url":"https://x/"}})"),
       "登录服务未给出二维码"},
      {"refused", RawResponse::with_status(412, "<html></html>"), "请求被拦截"},
      {"server error", RawResponse::with_status(503), "登录服务回答 HTTP 503"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    server_.set_response(kGeneratePath, c.answer);
    const QrLoginStart failed = start_qr_login(*session_);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, c.error);
    // A failed start never hands out a key.
    EXPECT_EQ(failed.qrcode_key, "");
  }
}

TEST_F(QrLoginTest, PollStatesBeforeTheLogin) {
  struct Case {
    int code;
    const char* message;
    QrLoginState state;
  };
  // Each poll state code maps to a state, and the answer's message is passed through unchanged.
  const std::vector<Case> cases = {
      {86101, "未扫码", QrLoginState::kNotScanned},
      {86090, "二维码已扫码未确认", QrLoginState::kScanned},
      {86038, "二维码已失效", QrLoginState::kExpired},
      {86039, "二维码尚未确认", QrLoginState::kFailed},  // a state not ours to guess at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    server_.clear_requests();
    const QrLoginPoll poll = poll_with(RawResponse::ok(poll_answer(c.code, c.message)));
    EXPECT_EQ(poll.state, c.state);
    EXPECT_EQ(poll.message, c.message);
    EXPECT_FALSE(poll.cookies.logged_in());
    // The poll target carries the key as its only parameter.
    EXPECT_EQ(server_.last_request().target, std::string(kPollPath) + "?qrcode_key=" + kKey);
  }
}

TEST_F(QrLoginTest, LoggedInWithTheCookiesOfTheAnswer) {
  struct Case {
    const char* name;
    RawResponse answer;
    std::string sid;  // only the Set-Cookie lines give it
  };
  // No cookie lines here, so every value must come from the cross-domain address.
  RawResponse url_only =
      RawResponse::ok(poll_answer(0, "", cross_domain_url(kSessdata), kRefreshToken));
  // The lines win over the address; the address fills what they lack.
  RawResponse both =
      with_login_cookies(poll_answer(0, "", cross_domain_url("other%2Cvalue"), kRefreshToken));
  // The single SESSDATA line overrides the address's other value, and the address fills the other
  // fields.
  RawResponse partial =
      RawResponse::ok(poll_answer(0, "", cross_domain_url("other%2Cvalue"), kRefreshToken));
  partial.headers.push_back("Set-Cookie: SESSDATA=" + std::string(kSessdata) + "; HttpOnly");
  const std::vector<Case> cases = {
      {"Set-Cookie lines", with_login_cookies(poll_answer(0, "", "", kRefreshToken)), "ab12cd34"},
      {"address only", url_only, ""},
      {"both", both, "ab12cd34"},
      {"partly each", partial, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QrLoginPoll poll = poll_with(c.answer);
    ASSERT_EQ(poll.state, QrLoginState::kLoggedIn) << poll.message;
    // Every case must end with kSessdata, still percent-encoded as it was sent: from the line
    // where one exists, otherwise from the address.
    EXPECT_EQ(poll.cookies.sessdata, kSessdata);
    EXPECT_EQ(poll.cookies.bili_jct, kBiliJct);
    EXPECT_EQ(poll.cookies.dede_user_id, "4210");
    EXPECT_EQ(poll.cookies.dede_user_id_md5, "1a2b3c4d5e6f7a8b");
    EXPECT_EQ(poll.cookies.sid, c.sid);
    EXPECT_EQ(poll.cookies.refresh_token, kRefreshToken);
    expect_no_secret(poll.message);
  }
}

TEST_F(QrLoginTest, PollFailuresSayWhyWithoutSecrets) {
  struct Case {
    const char* name;
    RawResponse answer;
    std::string message;
  };
  // A login state without cookies, a service error, data with no state, a refusal code and an HTTP
  // 500 each turn into kFailed with their own text.
  const std::vector<Case> cases = {
      {"logged in without cookies", RawResponse::ok(poll_answer(0, "", "", kRefreshToken)),
       "登录未返回账号凭据"},
      {"service error", RawResponse::ok(R"({"code":-404,"message":"啥都木有"})"), "啥都木有"},
      {"no state", RawResponse::ok(R"({"code":0,"data":{}})"), "登录服务的回答无法识别"},
      {"refused", RawResponse::ok(R"({"code":-412,"message":"请求被拦截"})"), "请求被拦截"},
      {"server error", RawResponse::with_status(500, "oops"), "登录服务回答 HTTP 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.clear_requests();
    const QrLoginPoll poll = poll_with(c.answer);
    EXPECT_EQ(poll.state, QrLoginState::kFailed);
    EXPECT_EQ(poll.message, c.message);
    EXPECT_FALSE(poll.cookies.logged_in());
    // Counts only poll requests, so requests to other paths don't affect the check.
    int polls = 0;
    for (const test::RecordedRequest& request : server_.requests())
      polls += request.path() == kPollPath ? 1 : 0;
    EXPECT_EQ(polls, 1);  // polled once, never waited out
    expect_no_secret(poll.message);
  }

  // With the server stopped, the poll fails to connect and says so.
  server_.stop();
  const QrLoginPoll gone = poll_qr_login(*session_, kKey);
  EXPECT_EQ(gone.state, QrLoginState::kFailed);
  EXPECT_EQ(gone.message, "无法连接登录服务");
}

// The key goes into the query encoded, whatever it holds.
TEST_F(QrLoginTest, KeyIsEncodedInTheQuery) {
  server_.set_response(kPollPath, RawResponse::ok(poll_answer(86101, "未扫码")));
  poll_qr_login(*session_, "a b&c=d");
  // A space becomes %20, & becomes %26 and = becomes %3D, so the key cannot add parameters to the
  // query.
  EXPECT_EQ(server_.last_request().target, std::string(kPollPath) + "?qrcode_key=a%20b%26c%3Dd");
}

// Cookie lines are split at "; ". An empty value, a quote or a control character leaves a field
// out, and the address is then used. A blank drops only that one address value. The #top fragment
// does not stick to the last value. A name must match exactly.
TEST(LoginCookiesFrom, UnsafeOrMissingValuesAreLeftOut) {
  struct Case {
    const char* name;
    std::string set_cookies;
    std::string url;
    std::string sessdata;
    std::string user;
  };
  const std::vector<Case> cases = {
      {"lines", "SESSDATA=s1; DedeUserID=7; DedeUserID__ckMd5=m", "", "s1", "7"},
      {"address", "", "https://x/crossDomain?DedeUserID__ckMd5=m&DedeUserID=8&SESSDATA=s2#top",
       "s2", "8"},
      {"empty line value: the address", "SESSDATA=; DedeUserID=", "https://x/?SESSDATA=s3", "s3",
       ""},
      {"quote in the line: the address", "SESSDATA=\"s\"", "https://x/?SESSDATA=s4", "s4", ""},
      {"blank in the address", "", "https://x/?SESSDATA=a b&DedeUserID=9", "", "9"},
      {"control character", "SESSDATA=a\x01", "", "", ""},
      {"no query", "", "https://x/crossDomain", "", ""},
      {"names match exactly", "DedeUserID__ckMd5=m; xSESSDATA=s", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginCookies cookies = login_cookies_from(c.set_cookies, c.url, "t");
    EXPECT_EQ(cookies.sessdata, c.sessdata);
    EXPECT_EQ(cookies.dede_user_id, c.user);
    // Being logged in depends only on having a SESSDATA value.
    EXPECT_EQ(cookies.logged_in(), !c.sessdata.empty());
  }
  // A refresh token that holds CR LF is dropped.
  EXPECT_EQ(login_cookies_from("", "", "a\r\nb").refresh_token, "");
  // Empty cookies produce empty cookie text.
  EXPECT_EQ(LoginCookies{}.cookie_text(), "");
}

}  // namespace
}  // namespace pelmora
