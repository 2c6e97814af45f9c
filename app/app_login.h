// The login of the process: kept in 配置/登录.json beside the settings, set on
// the session at start, renewed once at start and saved again when the
// service renewed it, replaced by a QR login and dropped by logging out.
// Any thread (the session and the file have their own guards); the blocking
// ones (refresh_app_login) belong on a worker in the window. No text made
// here holds a cookie.
#pragma once

#include <string>
#include <string_view>

#include "app/app_context.h"
#include "service/login_cookies.h"
#include "service/login_refresh.h"
#include "service/login_store.h"

namespace pelmora {

inline constexpr std::string_view kLoginNotSavedText = "无法保存登录信息";

// Run directory + "/配置/登录.json".
std::string login_file(const AppContext& ctx);

// Reads the login file and sets a login found there on the current session;
// a broken file is shown on the status line and counts as logged out.
LoginFileLoad load_app_login(AppContext& ctx);

// A new login (a finished QR login): saved, then set on the session. False,
// nothing changed, when the file cannot be written.
bool save_app_login(AppContext& ctx, const LoginCookies& cookies);

// Logs out: removes the file and ends the session's login. `had_login`, when
// given, tells whether there was a file to remove.
bool remove_app_login(AppContext& ctx, bool* had_login = nullptr);

// Once at start when logged in: asks whether the cookies want renewing and
// saves the renewed ones. A failure keeps the login as it was (the session
// ends it on -101 and says so through login_expired). kNotNeeded when logged
// out. Blocking.
LoginRefreshState refresh_app_login(AppContext& ctx, const LoginRefreshOptions& options = {});

}  // namespace pelmora
