// One QR login from start to end, for both front ends: asks for a code, polls
// it at an interval, reports each new code and each change of state, fetches
// a new code when one expires (at most kQrCodesPerLogin codes), and ends
// logged in, failed or stopped. It changes nothing: the caller keeps the
// cookies (app/app_login.h). Blocking, on a worker or the command line's own
// thread; the events run on that thread. Never throws; no text holds a cookie.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "service/login_cookies.h"
#include "service/qr_login.h"
#include "service/service_session.h"

namespace pelmora {

inline constexpr std::string_view kQrWaitingText = "等待扫码";
inline constexpr std::string_view kQrScannedText = "已扫码，请在手机上确认";
inline constexpr std::string_view kQrExpiredText = "二维码已过期";
inline constexpr std::string_view kLoginDoneText = "登录成功";
inline constexpr std::string_view kLoginFailedText = "登录失败";
inline constexpr std::string_view kPremiumMark = "大会员";

inline constexpr int kQrCodesPerLogin = 3;
inline constexpr std::chrono::milliseconds kQrPollInterval{1500};
// The least interval a test may ask for.
inline constexpr std::chrono::milliseconds kQrPollIntervalFloor{100};

// The words for a state; empty for kFailed (its message says why).
std::string_view qr_state_text(QrLoginState state);

struct QrLoginEvents {
  // A new code to show: its content, the address to make the picture of.
  std::function<void(const std::string& url)> new_code;
  // The state changed (a new code starts as kNotScanned again).
  std::function<void(QrLoginState state)> state_changed;
  // Asked between polls and while waiting: true ends the login as stopped.
  std::function<bool()> stop_requested;
};

enum class QrLoginEnd { kLoggedIn, kFailed, kStopped };

struct QrLoginOutcome {
  QrLoginEnd end = QrLoginEnd::kFailed;
  LoginCookies cookies;  // logged in only
  std::string error;     // for users, failed only
};

// `interval` below kQrPollIntervalFloor counts as the floor.
QrLoginOutcome run_qr_login(ServiceSession& session, const QrLoginEvents& events,
                            std::chrono::milliseconds interval = kQrPollInterval);

// The poll interval: kQrPollInterval, or PELMORA_QR_POLL_MS (a whole number of
// milliseconds, at least the floor) for tests.
std::chrono::milliseconds qr_poll_interval_from_environment();

}  // namespace pelmora
