// The login kept between runs: one small JSON file at a path the caller
// chooses (the programs use 配置/登录.json beside the settings). The file
// holds the account's cookies, so it is the owner's alone: written with mode
// 0600 from its creation on (atomically: a reader sees the old file or the new
// one), its folder made 0700 when this creates it. A missing file is "logged
// out"; a broken one is logged out too, with a result that says so. Blocking,
// any thread; calls on one path are not serialised against each other (the
// last save wins). Nothing throws.
#pragma once

#include <string>

#include "service/login_cookies.h"

namespace pelmora {

enum class LoginFileState {
  kLoggedIn,  // the file holds a login
  kNoFile,    // never logged in, or logged out
  kBroken,    // unreadable, not ours or without a login: treated as logged out
};

struct LoginFileLoad {
  LoginFileState state = LoginFileState::kNoFile;
  LoginCookies cookies;  // empty unless kLoggedIn
  std::string message;   // what went wrong, for users (never a cookie); empty unless kBroken
};

LoginFileLoad load_login(const std::string& path);
// Creates missing folders (0700) and replaces the file; false, the old file
// left as it was, when that fails or `cookies` hold no login.
bool save_login(const std::string& path, const LoginCookies& cookies);
// Logs out: removes the file. True when it is gone (or never was).
bool remove_login(const std::string& path);

}  // namespace pelmora
