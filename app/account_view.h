// What the window's account tab shows: whether a login is kept, whose it is
// (name, 大会员, avatar bytes) or that the service ended it. Blocking when a
// login is set (the navigation call, then the avatar); any thread, so the
// window runs it as a job. No field holds a cookie.
#pragma once

#include <string>

#include "app/app_context.h"

namespace pelmora {

struct AccountView {
  LoginStatus status = LoginStatus::kLoggedOut;
  std::string name;
  bool premium = false;
  std::string avatar;  // image bytes; empty when none came
  std::string error;   // the account could not be read (still logged in)
};

// Logged out at once without a login; the service is asked otherwise, and a
// -101 answer makes it kExpired.
AccountView load_account_view(AppContext& ctx);

}  // namespace pelmora
