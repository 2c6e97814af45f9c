// Renewing a login's cookies before the service drops them, as its web page
// does: asked once a day (at start-up is enough), the login host says whether
// the cookies should be renewed; if so a page of the video site, named by the
// time encrypted with the service's published public key, gives a one-time
// token, the renewal answers with new cookies and a new refresh_token, and a
// confirmation with the new cookies retires the old ones. The new login is set
// in the session; the caller saves it (save_login). Blocking, any thread; all
// calls go through the session (kind kOther) and give a refusal back at once.
// Nothing throws; no result text holds a cookie.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "service/login_cookies.h"
#include "service/service_session.h"

namespace pelmora {

// The service's published RSA public key for the renewal (not a secret).
extern const std::string_view kLoginRefreshPublicKey;

// Lower-case hex of the RSA-OAEP (SHA-256) encryption of "refresh_<unix_ms>";
// empty when the key cannot be read. Random padding: each call differs.
std::string correspond_path(std::int64_t unix_ms,
                            std::string_view public_key_pem = kLoginRefreshPublicKey);
// The one-time token in the page: the text of <div id="1-name">; empty when
// missing.
std::string refresh_csrf_from_page(std::string_view html);

enum class LoginRefreshState {
  kNotNeeded,  // the cookies are good as they are
  kRefreshed,  // new cookies, set in the session: save them
  kFailed,     // see error; the session keeps the login it had (expired on -101)
};

struct LoginRefresh {
  LoginRefreshState state = LoginRefreshState::kFailed;
  LoginCookies cookies;  // the new login when refreshed
  std::string error;     // for users; empty unless failed
};

struct LoginRefreshOptions {
  std::string_view public_key_pem = kLoginRefreshPublicKey;
  // Unix milliseconds when the login host gives no time; the system clock when not set.
  std::function<std::int64_t()> unix_ms;
};

LoginRefresh refresh_login_if_needed(ServiceSession& session,
                                     const LoginRefreshOptions& options = {});

}  // namespace pelmora
