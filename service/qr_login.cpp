/*
 * Runs a QR-code login in two steps. start_qr_login asks the login host for a code URL and key.
 * The caller then calls poll_qr_login with that key repeatedly, and each poll maps the host's
 * data.code to a QrLoginState. Only the success code builds cookies, from the Set-Cookie headers,
 * data.url and data.refresh_token.
 */
#include "service/qr_login.h"

#include "service/service_call.h"
#include "service/wbi_signer.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr std::string_view kGeneratePath = "/x/passport-login/web/qrcode/generate";
constexpr std::string_view kPollPath = "/x/passport-login/web/qrcode/poll?qrcode_key=";

constexpr std::string_view kNoCookiesText = "登录未返回账号凭据";

// Why a call to the login host gave nothing to read, for users.
std::string call_failure_text(const ServiceResponse& answer) {
  if (answer.http_status == 0)
    return "无法连接登录服务";
  if (!answer.refused && answer.code.empty())
    return "登录服务回答 HTTP " + std::to_string(answer.http_status);
  return failure_text(answer);
}

// Only message is set; every other field keeps QrLoginPoll's defaults.
QrLoginPoll failed(std::string message) {
  QrLoginPoll poll;
  poll.message = std::move(message);
  return poll;
}

}  // namespace

QrLoginStart start_qr_login(ServiceSession& session) {
  const ServiceResponse answer =
      service_get_json(session, service_address(session.options().hosts.login_host, kGeneratePath),
                       CallKind::kOther, OnRefusal::kReturn);
  QrLoginStart start;
  if (!answer.ok()) {
    start.error = call_failure_text(answer);
    return start;
  }
  JsonDoc doc;
  doc.parse(answer.text);
  start.url = doc.get_text("data.url");
  start.qrcode_key = doc.get_text("data.qrcode_key");
  // Both url and key must be present. On a partial answer both are cleared, so a caller never gets
  // one without the other.
  start.ok = !start.url.empty() && !start.qrcode_key.empty();
  if (!start.ok) {
    start.url.clear();
    start.qrcode_key.clear();
    start.error = "登录服务未给出二维码";
  }
  return start;
}

QrLoginPoll poll_qr_login(ServiceSession& session, std::string_view qrcode_key) {
  // The key is percent-encoded because it is appended to a query string.
  const std::string address = service_address(session.options().hosts.login_host, kPollPath) +
                              wbi_percent_encode(qrcode_key);
  const ServiceResponse answer =
      service_get_json(session, address, CallKind::kOther, OnRefusal::kReturn);
  if (!answer.ok())
    return failed(call_failure_text(answer));
  JsonDoc doc;
  doc.parse(answer.text);
  // get_json gives the raw JSON text of the code, so the codes are compared as strings; a missing
  // code gives empty.
  const std::string state = doc.get_json("data.code");
  QrLoginPoll poll;
  // The host's message is kept for the waiting and expired states and cleared on success.
  poll.message = doc.get_text("data.message");
  if (state == "86101") {
    poll.state = QrLoginState::kNotScanned;
  } else if (state == "86090") {
    poll.state = QrLoginState::kScanned;
  } else if (state == "86038") {
    poll.state = QrLoginState::kExpired;
  } else if (state == "0") {
    poll.cookies = login_cookies_from(answer.set_cookies, doc.get_text("data.url"),
                                      doc.get_text("data.refresh_token"));
    // A success code without cookies that make a login is reported as a failure.
    if (!poll.cookies.logged_in())
      return failed(std::string(kNoCookiesText));
    poll.state = QrLoginState::kLoggedIn;
    poll.message.clear();
  } else if (state.empty()) {
    return failed("登录服务的回答无法识别");
  } else {
    // Another state of the code is not ours to guess at: the front end starts over.
    return failed(poll.message.empty() ? "错误代码:" + state : poll.message);
  }
  return poll;
}

}  // namespace pelmora
