// Renewing the login's cookies against a loopback stand-in for the login host
// and the video site. The stand-in holds a key pair of its own, so it reads
// the encrypted time as the service would.
#include "service/login_refresh.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

// The three login paths the loopback server answers. Cases in NothingToDoOrNothingDone swap the
// answer at one of them, and calls_to counts requests by matching these as path prefixes.
constexpr char kInfoPath[] = "/x/passport-login/web/cookie/info";
constexpr char kRefreshPath[] = "/x/passport-login/web/cookie/refresh";
constexpr char kConfirmPath[] = "/x/passport-login/web/confirm/refresh";
// The token the correspond page embeds. RenewsAndConfirmsWithTheNewCookies expects it verbatim as
// refresh_csrf in the refresh body.
constexpr char kRefreshCsrf[] = "b0cc8411ded2f9db2cff2edb3123acac";
// The timestamp the info answer reports. correspond_path must encrypt exactly this value, because
// the page handler compares the decrypted path with "refresh_" followed by ms_, which starts equal
// to it.
constexpr std::int64_t kServiceMs = 1684466082562;

// An RSA key pair made for the test, in place of the service's.
class TestKey {
 public:
  // EVP_RSA_gen makes a fresh 1024-bit pair for each TestKey. A 1024-bit key gives a 128-byte
  // cipher text, hence the 256 hex digits checked in CorrespondPath.
  TestKey() : key_(EVP_RSA_gen(1024)) {}
  ~TestKey() { EVP_PKEY_free(key_); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  // Writes the public half as a PEM block into a memory BIO. The text is copied out before
  // BIO_free, since BIO_get_mem_data only points into the BIO's own buffer.
  std::string public_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
  }

  // The plain text of a lower-case hex cipher text; empty when it is none.
  std::string decrypt(const std::string& hex) const {
    // Turns each pair of hex digits into one byte, so 256 digits give the 128 bytes of one RSA
    // block for this key.
    std::vector<unsigned char> cipher;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      cipher.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_, nullptr);
    // 256 bytes is more than any OAEP plain text of a 1024-bit key can need. EVP_PKEY_decrypt then
    // sets size to the real length, which substr keeps.
    std::string plain(256, '\0');
    std::size_t size = plain.size();
    // These settings must match those correspond_path encrypts with: OAEP padding with SHA-256 for
    // both the digest and MGF1. Any mismatch makes a step return non-positive, and the result is
    // empty.
    const bool ok = EVP_PKEY_decrypt_init(context) > 0 &&
                    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
                    EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) > 0 &&
                    EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0 &&
                    EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(plain.data()), &size,
                                     cipher.data(), cipher.size()) > 0;
    EVP_PKEY_CTX_free(context);
    // An empty string never equals the "refresh_..." text the handler expects, so a path that
    // fails to decrypt ends as the 404 page.
    return ok ? plain.substr(0, size) : std::string();
  }

 private:
  EVP_PKEY* key_;
};

// The login every session starts with. Tests compare against it to show that a failed refresh
// leaves the login untouched and that its SESSDATA never shows in an error text.
LoginCookies old_login() {
  LoginCookies login;
  login.sessdata = "old5a1b%2C1767000000%2Cfe9d8*c1";
  login.bili_jct = "0ld0ld0ld0ld0ld0ld0ld0ld0ld0ld00";
  login.dede_user_id = "4210";
  login.dede_user_id_md5 = "1a2b3c4d5e6f7a8b";
  login.sid = "oldsid12";
  login.refresh_token = "45240a041836905fe953e3b98b83d751";
  return login;
}

TEST(CorrespondPath, TheTimeEncryptedForTheService) {
  const TestKey key;
  const std::string first = correspond_path(kServiceMs, key.public_pem());
  ASSERT_EQ(first.size(), 256u);  // 1024-bit key, two hex digits a byte
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The plain text is "refresh_" followed by the millisecond count in decimal.
  EXPECT_EQ(key.decrypt(first), "refresh_1684466082562");
  EXPECT_NE(correspond_path(kServiceMs, key.public_pem()), first);  // random padding

  // With no key given, correspond_path uses its built-in public key. The test holds no matching
  // private key, so only the length can be checked.
  EXPECT_EQ(correspond_path(kServiceMs).size(), 256u);  // the service's own key reads
  // A key that does not parse gives an empty path rather than a thrown error.
  EXPECT_EQ(correspond_path(kServiceMs, "not a key"), "");
}

TEST(RefreshCsrfFromPage, TheTokenOfThePage) {
  EXPECT_EQ(refresh_csrf_from_page("<body>\n  <div id=\"1-name\">b0cc8411ded2f9db2cff2edb3123acac"
                                   "</div>\n  <div id=\"token-iframe-app\"></div>"),
            "b0cc8411ded2f9db2cff2edb3123acac");
  // None of these yields a token: no page, no div, an empty div, a value with a space, or a div
  // that is never closed. Each must give an empty string.
  for (const char* none : {"", "<html>404</html>", "<div id=\"1-name\"></div>",
                           "<div id=\"1-name\">a b</div>", "<div id=\"1-name\">unclosed"})
    EXPECT_EQ(refresh_csrf_from_page(none), "") << none;
}

class LoginRefreshTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before any session is made in SetUp.
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override { reset(); }

  // A fresh session with the old login, and the stand-in's usual answers.
  void reset() {
    // The case loop of NothingToDoOrNothingDone also calls reset. So besides rebuilding the
    // session, it must clear the recorded requests and the missing-page flag.
    server_.clear_requests();
    page_missing_ = false;
    ServiceSessionOptions settings;
    const std::string origin = server_.url("");
    // All five hosts point at the one loopback origin, so the info, page, refresh and confirm
    // calls all reach server_.
    settings.hosts = {origin, origin, origin, origin, origin};
    settings.timeout_ms_override = 5000;
    // Counts calls of the session's login_expired callback; WithoutALoginOrItsToken expects
    // exactly one.
    settings.login_expired = [this](std::string_view) { ++expiries_; };
    session_ = std::make_unique<ServiceSession>(settings);
    session_->set_login(old_login());
    // Makes the refresh encrypt with the test key, so the handler below can decrypt the page path.
    options_.public_key_pem = pem_;

    server_.set_response("/", RawResponse::ok("<html></html>"));
    server_.set_response(kInfoPath, RawResponse::ok(R"({"code":0,"message":"0","ttl":1,)"
                                                    R"("data":{"refresh":true,"timestamp":)" +
                                                    std::to_string(kServiceMs) + "}}"));
    // The new refresh token comes in the JSON body, while the new cookies come only as set-cookie
    // headers. A body without them is the "renewed without cookies" failure.
    RawResponse renewed =
        RawResponse::ok(R"({"code":0,"message":"0","ttl":1,"data":{"status":0,"message":"",)"
                        R"("refresh_token":"ae1bd1149b56af9743ffe7bbbeff3e51"}})");
    for (const char* line :
         {"set-cookie: SESSDATA=new7c8d%2C1780000000%2Cab12*c1; Path=/; HttpOnly",
          "set-cookie: bili_jct=new0new0new0new0new0new0new0new0; Path=/",
          "set-cookie: DedeUserID=4210; Path=/",
          "set-cookie: DedeUserID__ckMd5=1a2b3c4d5e6f7a8b; Path=/",
          "set-cookie: sid=newsid34; Path=/"})
      renewed.headers.push_back(line);
    server_.set_response(kRefreshPath, renewed);
    server_.set_response(kConfirmPath, RawResponse::ok(R"({"code":0,"message":"0","ttl":1})"));
    // The page answers only to the time encrypted with the stand-in's key.
    server_.set_handler([this](const RecordedRequest& request) {
      const std::string prefix = "/correspond/1/";
      if (!page_missing_ && request.path().starts_with(prefix) &&
          key_.decrypt(request.path().substr(prefix.size())) == "refresh_" + std::to_string(ms_))
        return RawResponse::ok("<html><body>\n  <div id=\"1-name\">" + std::string(kRefreshCsrf) +
                               "</div>\n</body></html>");
      return RawResponse::with_status(404, "<html>404</html>");
    });
  }

  // Matches on a path prefix, so "/correspond/1/" catches the page request whatever cipher text
  // follows it.
  std::vector<RecordedRequest> calls_to(std::string_view path_start) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server_.requests()) {
      if (request.path().starts_with(path_start))
        found.push_back(request);
    }
    return found;
  }

  // key_ is declared before pem_ because members are initialised in declaration order, and pem_ is
  // built from key_.
  TestKey key_;
  std::string pem_ = key_.public_pem();
  std::int64_t ms_ = kServiceMs;
  RawHttpServer server_;
  std::unique_ptr<ServiceSession> session_;
  LoginRefreshOptions options_;
  // Both flags are touched from inside the server handler and the session callback, as well as
  // from the test body, so they are atomics.
  std::atomic<int> expiries_{0};
  std::atomic<bool> page_missing_{false};
};

TEST_F(LoginRefreshTest, RenewsAndConfirmsWithTheNewCookies) {
  // One call walks four steps in order: the info check, the correspond page, the refresh and the
  // confirmation.
  const LoginRefresh refresh = refresh_login_if_needed(*session_, options_);
  ASSERT_EQ(refresh.state, LoginRefreshState::kRefreshed) << refresh.error;
  EXPECT_EQ(refresh.cookies.sessdata, "new7c8d%2C1780000000%2Cab12*c1");
  EXPECT_EQ(refresh.cookies.bili_jct, "new0new0new0new0new0new0new0new0");
  EXPECT_EQ(refresh.cookies.sid, "newsid34");
  EXPECT_EQ(refresh.cookies.refresh_token, "ae1bd1149b56af9743ffe7bbbeff3e51");
  // The session itself now holds the renewed cookies, not just the returned result.
  EXPECT_EQ(session_->login(), refresh.cookies);
  EXPECT_EQ(session_->login_status(), LoginStatus::kLoggedIn);

  const std::vector<RecordedRequest> info = calls_to(kInfoPath);
  ASSERT_EQ(info.size(), 1u);
  // Equality with the bare path shows no query string was added to the info request.
  EXPECT_EQ(info[0].target, kInfoPath);  // no cookie in an address
  EXPECT_NE(info[0].header("Cookie").find("SESSDATA=" + old_login().sessdata), std::string::npos);
  ASSERT_EQ(calls_to("/correspond/1/").size(), 1u);

  const std::vector<RecordedRequest> renewal = calls_to(kRefreshPath);
  ASSERT_EQ(renewal.size(), 1u);
  EXPECT_EQ(renewal[0].method, "POST");
  EXPECT_EQ(renewal[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The refresh form carries the old CSRF value, the page's token and the old refresh token, in
  // that order.
  EXPECT_EQ(renewal[0].body, "csrf=" + old_login().bili_jct + "&refresh_csrf=" + kRefreshCsrf +
                                 "&source=main_web&refresh_token=" + old_login().refresh_token);
  EXPECT_NE(renewal[0].header("Cookie").find("SESSDATA=" + old_login().sessdata),
            std::string::npos);

  // The confirmation: the new cookies and CSRF token, the old refresh token.
  const std::vector<RecordedRequest> confirm = calls_to(kConfirmPath);
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(confirm[0].method, "POST");
  EXPECT_EQ(confirm[0].body,
            "csrf=new0new0new0new0new0new0new0new0&refresh_token=" + old_login().refresh_token);
  EXPECT_NE(confirm[0].header("Cookie").find("SESSDATA=new7c8d%2C1780000000%2Cab12*c1"),
            std::string::npos);
  // None of the old SESSDATA remains in the confirmation's Cookie header.
  EXPECT_EQ(confirm[0].header("Cookie").find(old_login().sessdata), std::string::npos);
}

TEST_F(LoginRefreshTest, NothingToDoOrNothingDone) {
  struct Case {
    const char* name;
    std::string path;  // empty: the page is missing
    RawResponse answer;
    LoginRefreshState state;
    std::string error;
    // The expected number of refresh calls: 0 where the flow stops before the refresh step.
    std::size_t renewals;
  };
  // Each case breaks one step. The info says no refresh is needed, or the page is missing, or the
  // refresh answer carries an error code, lacks cookies, or comes with HTTP status 412.
  const std::vector<Case> cases = {
      {"not needed", kInfoPath,
       RawResponse::ok(R"({"code":0,"data":{"refresh":false,"timestamp":1}})"),
       LoginRefreshState::kNotNeeded, "", 0},
      {"page not found", "", RawResponse{}, LoginRefreshState::kFailed, "无法取得登录刷新口令", 0},
      {"token does not match", kRefreshPath,
       RawResponse::ok(
           R"({"code":86095,"message":"refresh_csrf 错误或 refresh_token 与 cookie 不匹配"})"),
       LoginRefreshState::kFailed, "refresh_csrf 错误或 refresh_token 与 cookie 不匹配", 1},
      {"renewed without cookies", kRefreshPath,
       RawResponse::ok(R"({"code":0,"data":{"refresh_token":"ae1b"}})"), LoginRefreshState::kFailed,
       "刷新登录未返回账号凭据", 1},
      {"refused", kRefreshPath, RawResponse::with_status(412, "<html></html>"),
       LoginRefreshState::kFailed, "请求被拦截", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh session and the default answers, so an earlier case's fault
    // does not carry over.
    reset();
    if (c.path.empty())
      page_missing_ = true;
    else
      server_.set_response(c.path, c.answer);
    const LoginRefresh refresh = refresh_login_if_needed(*session_, options_);
    EXPECT_EQ(refresh.state, c.state);
    EXPECT_EQ(refresh.error, c.error);
    EXPECT_EQ(calls_to(kRefreshPath).size(), c.renewals);
    // Confirmation only follows a successful renewal, which no case here gets.
    EXPECT_TRUE(calls_to(kConfirmPath).empty());
    // The login is left as it was, to be used as long as the service takes it.
    EXPECT_EQ(session_->login(), old_login());
    EXPECT_EQ(session_->login_status(), LoginStatus::kLoggedIn);
    // The error text must never echo the session cookie.
    EXPECT_EQ(refresh.error.find(old_login().sessdata), std::string::npos);
  }
}

TEST_F(LoginRefreshTest, WithoutALoginOrItsToken) {
  // The service no longer knows the login: it expires, as for any call.
  server_.set_response(kInfoPath, RawResponse::ok(R"({"code":-101,"message":"账号未登录"})"));
  // A -101 info answer marks the session expired and fires login_expired once.
  LoginRefresh refresh = refresh_login_if_needed(*session_, options_);
  EXPECT_EQ(refresh.error, kLoginExpiredText);
  EXPECT_EQ(session_->login_status(), LoginStatus::kExpired);
  EXPECT_EQ(expiries_.load(), 1);

  // Cleared so that the final count covers only the three calls below.
  server_.clear_requests();
  // Once the session is expired, a second refresh gives the same text without a new request.
  EXPECT_EQ(refresh_login_if_needed(*session_, options_).error, kLoginExpiredText);
  LoginCookies tokenless = old_login();
  tokenless.refresh_token.clear();
  session_->set_login(tokenless);
  EXPECT_EQ(refresh_login_if_needed(*session_, options_).error,
            "登录信息中没有刷新口令，请重新扫码登录");
  session_->clear_login();
  // With no login at all, the refresh fails before any request.
  EXPECT_EQ(refresh_login_if_needed(*session_, options_).state, LoginRefreshState::kFailed);
  EXPECT_EQ(server_.request_count(), 0u);  // none of these asked the service
}

// The confirmation failing leaves the new login in place: it is valid anyway.
TEST_F(LoginRefreshTest, NewLoginHoldsWhenTheConfirmationFails) {
  server_.set_response(kConfirmPath, RawResponse::ok(R"({"code":-111,"message":"csrf 校验失败"})"));
  const LoginRefresh refresh = refresh_login_if_needed(*session_, options_);
  // A failed confirmation still reports kRefreshed, since the renewed cookies are already held.
  EXPECT_EQ(refresh.state, LoginRefreshState::kRefreshed);
  EXPECT_EQ(session_->login(), refresh.cookies);
}

}  // namespace
}  // namespace pelmora
