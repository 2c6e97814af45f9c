// The login host's QR calls and the navigation call that tells who is
// logged in.
#include <httplib.h>

#include <ctime>

#include "tools/sample_service/sample_answer.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {

namespace {

constexpr std::int64_t kPremiumDueMs = 1798761600000;  // 2027-01-01

// Formats Unix seconds in UTC as the Expires attribute of the login's Set-Cookie headers. gmtime_r
// keeps this from sharing gmtime's static buffer between threads.
std::string http_date(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// Keeps letters, digits and "-_.~"; every other byte becomes %XX in uppercase hex. "a b/" becomes
// "a%20b%2F", and multibyte characters are escaped byte by byte.
std::string url_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The two file names carry the fixture WBI keys that signature_refusal checks signatures against.
// Both the logged-in and logged-out nav answers include this.
SampleJson wbi_img_json() {
  return {{"img_url", "https://i0.hdslb.com/bfs/wbi/" + std::string(sample::kWbiImgKey) + ".png"},
          {"sub_url", "https://i0.hdslb.com/bfs/wbi/" + std::string(sample::kWbiSubKey) + ".png"}};
}

// A normal account gets the same set of fields with empty strings and zeros, so the JSON shape
// does not depend on the account.
SampleJson vip_label_json(bool premium) {
  SampleJson label = SampleJson::object();
  label["path"] = "";
  label["text"] = premium ? "年度大会员" : "";
  label["label_theme"] = premium ? "annual_vip" : "";
  label["text_color"] = premium ? "#FFFFFF" : "";
  label["bg_style"] = premium ? 1 : 0;
  label["bg_color"] = premium ? "#FB7299" : "";
  label["border_color"] = "";
  label["use_img_label"] = true;
  label["img_label_uri_hans"] = "";
  label["img_label_uri_hant"] = "";
  label["img_label_uri_hans_static"] = "";
  label["img_label_uri_hant_static"] = "";
  return label;
}

// The navigation call's data for a logged-in account, in the service's shape.
SampleJson account_json(SampleAccountKind account) {
  const bool premium = account == SampleAccountKind::kPremium;
  const std::uint64_t mid = premium ? sample::kPremiumUserMid : sample::kNormalUserMid;
  const std::int64_t due = premium ? kPremiumDueMs : 0;
  SampleJson data = SampleJson::object();
  data["isLogin"] = true;
  data["email_verified"] = 1;
  // The avatar address points to the /bfs/face/ branch of route, which serves
  // images/face/user<mid>.jpg from the data folder.
  data["face"] = std::string(kSampleOriginMarker) + "/bfs/face/user" + std::to_string(mid) + ".jpg";
  data["face_nft"] = 0;
  data["face_nft_type"] = 0;
  if (premium) {
    data["level_info"] = {
        {"current_level", 6}, {"current_min", 28800}, {"current_exp", 31234}, {"next_exp", "--"}};
  } else {
    data["level_info"] = {
        {"current_level", 4}, {"current_min", 4500}, {"current_exp", 6213}, {"next_exp", 10800}};
  }
  data["mid"] = mid;
  data["mobile_verified"] = 1;
  data["money"] = premium ? 172.4 : 23.5;
  data["moral"] = 70;
  data["official"] = {{"role", 0}, {"title", ""}, {"desc", ""}, {"type", -1}};
  data["officialVerify"] = {{"type", -1}, {"desc", ""}};
  data["pendant"] = {{"pid", 0},    {"name", ""},          {"image", ""},
                     {"expire", 0}, {"image_enhance", ""}, {"image_enhance_frame", ""}};
  data["scores"] = 0;
  data["uname"] = premium ? sample::kPremiumUserName : sample::kNormalUserName;
  // A normal account's due date is 0, and the same value is repeated in vip.due_date below.
  data["vipDueDate"] = due;
  data["vipStatus"] = premium ? 1 : 0;
  data["vipType"] = premium ? 2 : 0;
  data["vip_pay_type"] = 0;
  data["vip_theme_type"] = 0;
  data["vip_label"] = vip_label_json(premium);
  data["vip_avatar_subscript"] = premium ? 1 : 0;
  data["vip_nickname_color"] = premium ? "#FB7299" : "";
  SampleJson vip = SampleJson::object();
  vip["type"] = premium ? 2 : 0;
  vip["status"] = premium ? 1 : 0;
  vip["due_date"] = due;
  vip["vip_pay_type"] = 0;
  vip["theme_type"] = 0;
  vip["label"] = vip_label_json(premium);
  vip["avatar_subscript"] = premium ? 1 : 0;
  vip["nickname_color"] = premium ? "#FB7299" : "";
  vip["role"] = premium ? 3 : 0;
  vip["avatar_subscript_url"] = "";
  vip["tv_vip_status"] = 0;
  vip["tv_vip_pay_type"] = 0;
  vip["tv_due_date"] = 0;
  data["vip"] = std::move(vip);
  data["wallet"] = {{"mid", mid},
                    {"bcoin_balance", premium ? 5 : 0},
                    {"coupon_balance", premium ? 5 : 0},
                    {"coupon_due_time", 0}};
  data["has_shop"] = false;
  data["shop_url"] = "";
  data["allowance_count"] = 0;
  data["answer_status"] = 0;
  data["is_senior_member"] = 0;
  data["wbi_img"] = wbi_img_json();
  data["is_jury"] = false;
  return data;
}

// The outer status is always code 0. The QR state goes in data.code as its numeric enum value, for
// example 86101, and kConfirmed carries an empty message.
SampleJson poll_json(QrState state, std::string url, std::string refresh_token) {
  const char* message = "";
  switch (state) {
    case QrState::kUnscanned:
      message = "未扫码";
      break;
    case QrState::kScanned:
      message = "二维码已扫码未确认";
      break;
    case QrState::kExpired:
      message = "二维码已失效";
      break;
    case QrState::kConfirmed:
      break;
  }
  SampleJson data = SampleJson::object();
  data["url"] = std::move(url);
  data["refresh_token"] = std::move(refresh_token);
  data["timestamp"] = now_ms();
  data["code"] = static_cast<int>(state);
  data["message"] = message;
  SampleJson answer = service_status(0, "0");
  answer["data"] = std::move(data);
  return answer;
}

}  // namespace

std::optional<SampleAccountKind> SampleService::account_of(const httplib::Request& request) const {
  // A missing Cookie header or missing SESSDATA gives an empty value, which login_.account_of
  // turns into nullopt without a lookup.
  return login_.account_of(cookie_value(request.get_header_value("Cookie"), "SESSDATA"));
}

SampleAnswer SampleService::nav_answer(const httplib::Request& request,
                                       const ServiceRules& rules) const {
  if (const auto account = account_of(request))
    return {200, std::string(kSampleJsonType), json_text(ok_json(account_json(*account)), rules)};
  // Logged out still answers HTTP 200, with code -101 and the wbi_img keys, so a client can sign
  // calls without logging in.
  SampleJson data = SampleJson::object();
  data["isLogin"] = false;
  data["wbi_img"] = wbi_img_json();
  SampleJson answer = service_status(-101, "账号未登录");
  answer["data"] = std::move(data);
  return {200, std::string(kSampleJsonType), json_text(answer, rules)};
}

SampleAnswer SampleService::qr_generate_answer(const ServiceRules& rules) {
  // Each call mints a new key, and this key also becomes last_key(). The same key appears in both
  // the scan address and qrcode_key.
  const std::string key = login_.new_key();
  SampleJson data = SampleJson::object();
  data["url"] = std::string(kSampleOriginMarker) +
                "/h5-app/passport/login/scan?navhide=1&qrcode_key=" + key + "&from=";
  data["qrcode_key"] = key;
  return {200, std::string(kSampleJsonType), json_text(ok_json(std::move(data)), rules)};
}

SampleAnswer SampleService::qr_poll_answer(const httplib::Request& request,
                                           const ServiceRules& rules) {
  // Only a missing parameter gets -400. An empty or unknown key reaches login_.poll and answers
  // 86038.
  if (!request.has_param("qrcode_key")) {
    return {200, std::string(kSampleJsonType), json_text(service_status(-400, "请求错误"), rules)};
  }
  const QrPoll poll = login_.poll(request.get_param_value("qrcode_key"));
  // Polls that do not log in answer with an empty url and refresh_token and set no cookies.
  if (!poll.login)
    return {200, std::string(kSampleJsonType), json_text(poll_json(poll.state, "", ""), rules)};

  const SampleLoginCookies& login = *poll.login;
  // The address that logs the other sites of the service in with the same cookies.
  const std::string url =
      std::string(kSampleOriginMarker) + "/crossDomain?DedeUserID=" + login.dede_user_id +
      "&DedeUserID__ckMd5=" + login.dede_user_id_ckmd5 +
      "&Expires=" + std::to_string(login.expires) + "&SESSDATA=" + login.sessdata +
      "&bili_jct=" + login.bili_jct + "&gourl=" + url_encoded(origin() + "/");
  SampleAnswer answer{200, std::string(kSampleJsonType),
                      json_text(poll_json(poll.state, url, login.refresh_token), rules)};
  // All five cookies share the path and the expiry embedded in SESSDATA, and only SESSDATA is
  // marked HttpOnly. The cookie values are sent exactly as issued, still percent-encoded.
  const std::string attributes = "; Path=/; Expires=" + http_date(login.expires);
  answer.headers.emplace_back("Set-Cookie",
                              "SESSDATA=" + login.sessdata + attributes + "; HttpOnly");
  answer.headers.emplace_back("Set-Cookie", "bili_jct=" + login.bili_jct + attributes);
  answer.headers.emplace_back("Set-Cookie", "DedeUserID=" + login.dede_user_id + attributes);
  answer.headers.emplace_back("Set-Cookie",
                              "DedeUserID__ckMd5=" + login.dede_user_id_ckmd5 + attributes);
  answer.headers.emplace_back("Set-Cookie", "sid=" + login.sid + attributes);
  return answer;
}

}  // namespace pelmora
