// The sample service's QR login and the navigation call that tells who is
// logged in: the states a QR code moves through, the cookies a login sets,
// the switches tests steer it with, and logged-out, plain, premium and
// expired sessions.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "service/wbi_signer.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

// Runs the sample service's QR login and nav endpoints over real HTTP against a service that SetUp
// starts fresh for each test. The fixture's client helpers wrap httplib, adding an optional Cookie
// header and a lenient JSON parse. raw_get reads straight from a socket so Set-Cookie values keep
// their own percent-encoding. The tests generate a key and poll it through its states until a
// login answers with cookies and a cross-domain URL. They then steer keys, schedules and the login
// account through the service's switches, and check nav for each kind of session before and after
// expire_sessions.
constexpr const char* kGenerate = "/x/passport-login/web/qrcode/generate";

class SampleServiceLoginTest : public ::testing::Test {
 protected:
  // Today's rules: the login calls must answer without a buvid3 cookie.
  void SetUp() override { ASSERT_TRUE(service_.start()) << service_.error(); }

  // Opens a fresh client for each call, with a ten-second read timeout. An empty cookie adds no
  // Cookie header at all, so the logged-out cases send nothing rather than an empty header.
  httplib::Result get(const std::string& target, const std::string& cookie = {}) const {
    httplib::Client client(service_.origin());
    client.set_read_timeout(10);
    httplib::Headers headers;
    if (!cookie.empty())
      headers.emplace("Cookie", cookie);
    return client.Get(target.c_str(), headers);
  }
  SampleJson get_json(const std::string& target, const std::string& cookie = {}) const {
    const auto result = get(target, cookie);
    // A failed transfer yields a default SampleJson instead of dereferencing an empty result, so
    // the caller's EXPECTs fail rather than crash.
    return result ? SampleJson::parse(result->body, nullptr, false) : SampleJson();
  }
  // Asks the generate endpoint for a new key. The conversion to std::string relies on the answer
  // carrying data.qrcode_key.
  std::string new_key() const { return get_json(kGenerate)["data"]["qrcode_key"]; }
  std::string poll_target(const std::string& key) const {
    // The key is appended unescaped, so the empty-key case below sends qrcode_key= with nothing
    // after it.
    return "/x/passport-login/web/qrcode/poll?qrcode_key=" + key + "&source=main-fe-header";
  }
  // data.code of each of `count` polls.
  std::vector<int> poll_codes(const std::string& key, int count) const {
    std::vector<int> codes;
    // Every poll is its own request, and polls are what move a key through its schedule, so the
    // vector reads as the key's state sequence. For example, four polls of a default key give
    // 86101, 86101, 86090, 86090.
    for (int i = 0; i < count; ++i) codes.push_back(get_json(poll_target(key))["data"]["code"]);
    return codes;
  }

  // Lives and dies with the fixture, so keys, schedule, account switch and sessions never carry
  // over between tests.
  SampleService service_;
};

// The response as sent, headers untouched: httplib's client percent-decodes
// header values, and the cookie values' own encoding is what is checked.
std::string raw_get(int port, const std::string& target) {
  // The socket is closed on every path below, including a failed connect.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // A short send skips reading and returns an empty response; the caller's search for the header
    // end then fails its ASSERT.
    if (::send(sock, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      // A recv result of 0 (peer closed) or -1 (error) ends the loop. No chunked framing is undone
      // here, so the body is taken exactly as sent.
      for (ssize_t n; (n = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, n);
    }
  }
  ::close(sock);
  return response;
}

// Splits a URL's query into name/value pairs with the values left percent-encoded, so they compare
// directly with raw Set-Cookie values.
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> query;
  const std::regex pair(R"(([^?&=]+)=([^&]*))");
  // Without a '?', find gives npos and npos + 1 wraps to 0, so the whole string is scanned.
  const std::string part = url.substr(url.find('?') + 1);
  for (std::sregex_iterator it(part.begin(), part.end(), pair), end; it != end; ++it)
    query[(*it)[1]] = (*it)[2];
  return query;
}

// Walks one key from generation to login: two unscanned polls, then two scanned ones, and the
// fifth poll logs in and sets cookies. Afterwards the used key reads as expired, and a second
// login issues different values.
TEST_F(SampleServiceLoginTest, QrCodeMovesThroughItsStatesAndTheLoginSetsCookies) {
  const SampleJson generated = get_json(kGenerate);
  ASSERT_EQ(generated["code"], 0);
  const std::string key = generated["data"]["qrcode_key"];
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << key;
  EXPECT_EQ(
      generated["data"]["url"],
      service_.origin() + "/h5-app/passport/login/scan?navhide=1&qrcode_key=" + key + "&from=");
  // last_qr_key exposes the key most recently handed out, so the service side can be matched to
  // the answer.
  EXPECT_EQ(service_.last_qr_key(), key);

  struct Step {
    int code;
    const char* message;
  };
  // The default schedule as this test relies on it: two unscanned polls and two scanned ones,
  // after which the next poll logs in.
  const Step steps[] = {{86101, "未扫码"},
                        {86101, "未扫码"},
                        {86090, "二维码已扫码未确认"},
                        {86090, "二维码已扫码未确认"}};
  for (const Step& step : steps) {
    const SampleJson answer = get_json(poll_target(key));
    // The outer code stays 0 in every state; the QR state is reported only in data.code.
    EXPECT_EQ(answer["code"], 0);
    EXPECT_EQ(answer["data"]["code"], step.code);
    EXPECT_EQ(answer["data"]["message"], step.message);
    EXPECT_EQ(answer["data"]["url"], "");
    EXPECT_EQ(answer["data"]["refresh_token"], "");
    // Only a lower bound, so a missing or zero timestamp fails.
    EXPECT_GT(answer["data"]["timestamp"].get<std::int64_t>(), 1600000000000);
  }

  // The login poll goes through raw_get so that SESSDATA's %2C stays visible; httplib's client
  // would decode it.
  const std::string success = raw_get(service_.port(), poll_target(key));
  const std::size_t body_at = success.find("\r\n\r\n");
  ASSERT_NE(body_at, std::string::npos) << success;
  // This parse throws, so a body that is not JSON aborts the test here.
  const SampleJson answer = SampleJson::parse(success.substr(body_at + 4));
  EXPECT_EQ(answer["data"]["code"], 0);
  EXPECT_EQ(answer["data"]["message"], "");
  EXPECT_EQ(answer["data"]["refresh_token"].get<std::string>().size(), 32u);
  std::map<std::string, std::string> cookies;
  std::map<std::string, std::string> lines;
  // Group 1 is the whole cookie line, group 2 its name and group 3 its value up to the first ';'.
  // Each match is anchored at the head's start or after a CRLF, and icase accepts any case of the
  // header name.
  const std::regex set_cookie(R"((?:^|\r\n)Set-Cookie: (([^=]+)=([^;\r]*)[^\r]*))",
                              std::regex::icase);
  const std::string head = success.substr(0, body_at);
  for (std::sregex_iterator it(head.begin(), head.end(), set_cookie), end; it != end; ++it) {
    cookies[(*it)[2]] = (*it)[3];
    lines[(*it)[2]] = (*it)[1];
  }
  // Exactly five distinct names are required. A cookie set twice collapses into one map entry and
  // changes this count.
  ASSERT_EQ(cookies.size(), 5u) << head;
  for (const char* name : {"SESSDATA", "bili_jct", "DedeUserID", "DedeUserID__ckMd5", "sid"}) {
    EXPECT_FALSE(cookies[name].empty()) << name;
    EXPECT_NE(lines[name].find("; Path=/"), std::string::npos) << lines[name];
  }
  // SESSDATA must carry HttpOnly, while the bili_jct line must not contain it anywhere.
  EXPECT_NE(lines["SESSDATA"].find("; HttpOnly"), std::string::npos);
  EXPECT_EQ(lines["bili_jct"].find("HttpOnly"), std::string::npos);
  // The value keeps its percent-encoded commas on the wire.
  EXPECT_NE(cookies["SESSDATA"].find("%2C"), std::string::npos) << cookies["SESSDATA"];
  EXPECT_EQ(cookies["DedeUserID"], std::to_string(sample::kNormalUserMid));

  // The cross-domain address carries the same values.
  const std::string url = answer["data"]["url"];
  EXPECT_TRUE(url.starts_with(service_.origin() + "/")) << url;
  const auto query = query_of(url);
  for (const char* name : {"DedeUserID", "DedeUserID__ckMd5", "SESSDATA", "bili_jct"})
    EXPECT_EQ(query.at(name), cookies[name]) << name;
  EXPECT_GT(std::stoll(query.at("Expires")), 1600000000);
  // gourl is the service origin with a trailing slash, fully percent-encoded.
  EXPECT_EQ(query.at("gourl"),
            "http%3A%2F%2F127.0.0.1%3A" + std::to_string(service_.port()) + "%2F");

  // A used key, an unknown one and an empty one have expired.
  for (const std::string& other : {key, std::string(32, 'a'), std::string()}) {
    // The empty key sends qrcode_key= with no value. All three keys must give the same expired
    // code and message.
    const SampleJson expired = get_json(poll_target(other));
    EXPECT_EQ(expired["data"]["code"], 86038) << other;
    EXPECT_EQ(expired["data"]["message"], "二维码已失效");
  }

  // Each login has its own values.
  const std::string second = new_key();
  // Four polls use up the default unscanned and scanned states, so the next poll logs in.
  poll_codes(second, 4);
  const std::string again = raw_get(service_.port(), poll_target(second));
  EXPECT_NE(again.find("Set-Cookie: SESSDATA="), std::string::npos);
  // A Set-Cookie for SESSDATA must be present, but not with the first login's value.
  EXPECT_EQ(again.find("SESSDATA=" + cookies["SESSDATA"]), std::string::npos);
}

// Covers pinning a live key's state, the one-shot expiry switch, poll schedules and the account
// used by the next QR login.
TEST_F(SampleServiceLoginTest, TestsSteerKeysTheScheduleAndTheAccount) {
  // Pinned states hold whatever the schedule says.
  const std::string pinned = new_key();
  ASSERT_TRUE(service_.set_qr_state(pinned, QrState::kScanned));
  EXPECT_EQ(poll_codes(pinned, 3), (std::vector<int>{86090, 86090, 86090}));
  ASSERT_TRUE(service_.set_qr_state(pinned, QrState::kConfirmed));
  // A confirmed key logs in on the next poll and is used up from then on.
  EXPECT_EQ(poll_codes(pinned, 2), (std::vector<int>{0, 86038}));
  const std::string unscanned = new_key();
  ASSERT_TRUE(service_.set_qr_state(unscanned, QrState::kUnscanned));
  // An unscanned pin outlasts the default two unscanned polls.
  EXPECT_EQ(poll_codes(unscanned, 6), std::vector<int>(6, 86101));
  ASSERT_TRUE(service_.set_qr_state(unscanned, QrState::kExpired));
  EXPECT_EQ(poll_codes(unscanned, 1), (std::vector<int>{86038}));
  // set_qr_state returns false for a key the service never issued.
  EXPECT_FALSE(service_.set_qr_state(std::string(32, 'b'), QrState::kConfirmed));

  // Only the next code expires at once.
  service_.expire_next_qr_code();
  // The switch expires only the first key generated after it, on both polls; the key after that
  // starts unscanned again.
  EXPECT_EQ(poll_codes(new_key(), 2), (std::vector<int>{86038, 86038}));
  EXPECT_EQ(poll_codes(new_key(), 1), (std::vector<int>{86101}));

  struct Case {
    QrSchedule schedule;
    std::vector<int> codes;
  };
  // Each schedule gives its unscanned polls, then its scanned polls, then the login (0), then
  // expiry. For example, {0, 3} gives three 86090s, then 0, then 86038. lifetime_s = 0 makes the
  // very first poll expired.
  const Case cases[] = {
      {{.unscanned_polls = 0, .scanned_polls = 0}, {0, 86038}},
      {{.unscanned_polls = 1, .scanned_polls = 0}, {86101, 0}},
      {{.unscanned_polls = 0, .scanned_polls = 3}, {86090, 86090, 86090, 0, 86038}},
      {{.unscanned_polls = 0, .scanned_polls = 0, .lifetime_s = 0}, {86038}},
  };
  for (const Case& c : cases) {
    // Labels any failure with the expected codes, which identify the case.
    SCOPED_TRACE(::testing::PrintToString(c.codes));
    // The schedule stays in force across cases until the next set_qr_schedule call.
    service_.set_qr_schedule(c.schedule);
    EXPECT_EQ(poll_codes(new_key(), static_cast<int>(c.codes.size())), c.codes);
  }

  // The account switch decides who the next QR login is.
  service_.set_qr_schedule({.unscanned_polls = 0, .scanned_polls = 0});
  // With a zero schedule, the first poll of the next key logs in, and it logs in as the premium
  // account.
  service_.set_login_account(SampleAccountKind::kPremium);
  const auto login = get(poll_target(new_key()));
  ASSERT_TRUE(login);
  // get_header_value returns the first Set-Cookie, which must be SESSDATA. Its value before ';' is
  // then sent back alone as the nav cookie.
  const std::string line = login->get_header_value("Set-Cookie");
  ASSERT_TRUE(line.starts_with("SESSDATA=")) << line;
  const SampleJson nav = get_json("/x/web-interface/nav", line.substr(0, line.find(';')));
  EXPECT_EQ(nav["data"]["mid"], sample::kPremiumUserMid);
  EXPECT_EQ(nav["data"]["vipStatus"], 1);
}

// Signs in both accounts directly and checks nav for each cookie case. It then repeats every case
// after expire_sessions, when all of them must read as logged out. A login made after the expiry
// counts again.
TEST_F(SampleServiceLoginTest, NavTellsWhoIsLoggedInUntilTheLoginsExpire) {
  const SampleLoginCookies normal = service_.sign_in(SampleAccountKind::kNormal);
  const SampleLoginCookies premium = service_.sign_in(SampleAccountKind::kPremium);
  // Turns each %2C back into a comma, the form a client that decodes cookie values would send.
  std::string decoded = premium.sessdata;
  for (std::size_t at; (at = decoded.find("%2C")) != std::string::npos;)
    decoded.replace(at, 3, ",");
  const std::string buvid = "buvid3=" + std::string(sample::kBuvid3);
  struct Case {
    const char* name;
    std::string cookie;
    std::uint64_t mid;  // 0: logged out
    std::string_view uname;
    int vip_status;
    int vip_type;
  };
  // The cookie order differs between the plain and premium cases. Only a cookie named exactly
  // SESSDATA with an issued value logs in; a made-up value or a different name does not.
  const std::vector<Case> cases = {
      {"no cookie", "", 0, "", 0, 0},
      {"identity only", buvid, 0, "", 0, 0},
      {"plain account", buvid + "; " + normal.cookie_header(), sample::kNormalUserMid,
       sample::kNormalUserName, 0, 0},
      {"premium account", premium.cookie_header() + "; " + buvid, sample::kPremiumUserMid,
       sample::kPremiumUserName, 1, 2},
      {"SESSDATA decoded by the client", "SESSDATA=" + decoded, sample::kPremiumUserMid,
       sample::kPremiumUserName, 1, 2},
      {"made-up SESSDATA", "SESSDATA=0a1b2c3d%2C1900000000%2Cabcde%2A11", 0, "", 0, 0},
      {"SESSDATA under another name", "XSESSDATA=" + premium.sessdata, 0, "", 0, 0},
  };
  // Run twice: as issued, then after every login has expired.
  for (const bool expired : {false, true}) {
    // expire_sessions invalidates every login issued so far, so cookies that worked in the first
    // pass must all fail in the second.
    if (expired)
      service_.expire_sessions();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (expired ? ", expired" : ""));
      const auto result = get("/x/web-interface/nav", c.cookie);
      ASSERT_TRUE(result);
      const SampleJson answer = SampleJson::parse(result->body);
      // The signer reads its keys from this answer whoever asks.
      const WbiKeys keys = wbi_keys_from_nav(result->body);
      EXPECT_EQ(keys.img_key, sample::kWbiImgKey);
      EXPECT_EQ(keys.sub_key, sample::kWbiSubKey);
      const SampleJson& data = answer["data"];
      // A logged-out answer has the same shape whether the cookie was absent, invalid or expired:
      // code -101, isLogin false and no mid.
      if (c.mid == 0 || expired) {
        EXPECT_EQ(answer["code"], -101);
        EXPECT_EQ(answer["message"], "账号未登录");
        EXPECT_EQ(data["isLogin"], false);
        EXPECT_FALSE(data.contains("mid"));
        continue;
      }
      EXPECT_EQ(answer["code"], 0);
      EXPECT_EQ(data["isLogin"], true);
      EXPECT_EQ(data["mid"], c.mid);
      EXPECT_EQ(data["uname"], c.uname);
      EXPECT_EQ(data["vipStatus"], c.vip_status);
      EXPECT_EQ(data["vipType"], c.vip_type);
      EXPECT_EQ(data["vip"]["status"], c.vip_status);
      // Only the type of money is checked; its value is left open.
      EXPECT_TRUE(data["money"].is_number());
      // The avatar is a picture of this server, served to browser pages.
      const std::string face = data["face"];
      ASSERT_TRUE(face.starts_with(service_.origin() + "/bfs/face/")) << face;
      // The picture is fetched with a browser-like User-Agent and this origin as Referer.
      httplib::Client client(service_.origin());
      const auto picture =
          client.Get(face.substr(service_.origin().size()),
                     {{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0"},
                      {"Referer", service_.origin() + "/"}});
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->status, 200);
      EXPECT_TRUE(picture->body.starts_with("\xFF\xD8"));
    }
  }
  // A login after the expiry counts again.
  const std::string fresh = service_.sign_in(SampleAccountKind::kNormal).cookie_header();
  // A sign_in made after expire_sessions must be accepted.
  EXPECT_EQ(get_json("/x/web-interface/nav", fresh)["data"]["mid"], sample::kNormalUserMid);
}

}  // namespace
}  // namespace pelmora
