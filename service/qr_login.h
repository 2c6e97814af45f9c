// Logging in by QR code, as the service's web page does it: start_qr_login
// asks the login host for a code (the address to show as a QR image and the
// key to poll with, valid about three minutes); poll_qr_login asks once how
// far the phone got. The front end polls every one or two seconds until the
// state is final (logged in, expired or failed) and then keeps the cookies
// (save_login, ServiceSession::set_login). Blocking, any thread; both go
// through the session (identity, buvid3, kind kOther) and give a refusal back
// at once. Never throws; no result text holds a cookie.
#pragma once

#include <string>
#include <string_view>

#include "service/login_cookies.h"
#include "service/service_session.h"

namespace pelmora {

struct QrLoginStart {
  bool ok = false;
  std::string url;         // the QR code's content
  std::string qrcode_key;  // for poll_qr_login
  std::string error;       // why not, for users; empty when ok
};

QrLoginStart start_qr_login(ServiceSession& session);

enum class QrLoginState {
  kNotScanned,  // 86101
  kScanned,     // 86090: scanned, not yet confirmed on the phone
  kExpired,     // 86038: start again
  kLoggedIn,    // 0: the cookies are in the result
  kFailed,      // network, refusal or an answer not understood; see message
};

struct QrLoginPoll {
  QrLoginState state = QrLoginState::kFailed;
  LoginCookies cookies;  // logged in only
  std::string message;   // the service's text for the state, or why it failed
};

QrLoginPoll poll_qr_login(ServiceSession& session, std::string_view qrcode_key);

}  // namespace pelmora
