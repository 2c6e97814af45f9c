// The cookies a login leaves with the client. The service sets them on the
// answer that ends a QR login (SESSDATA, bili_jct, DedeUserID,
// DedeUserID__ckMd5, sid) and hands out a refresh_token beside them; the same
// values stand in the query of that answer's cross-domain address. Values are
// kept as the service wrote them (percent escapes and all) and are never
// shown: no text meant for users is made from them. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

struct LoginCookies {
  std::string sessdata;
  std::string bili_jct;  // the CSRF token of the account's write calls
  std::string dede_user_id;
  std::string dede_user_id_md5;
  std::string sid;
  std::string refresh_token;  // not a cookie: kept for a cookie refresh

  // SESSDATA is what the service reads the account from.
  bool logged_in() const { return !sessdata.empty(); }
  // "SESSDATA=...; bili_jct=...; ..." of the values present and safe, for a
  // Cookie header; empty when logged out.
  std::string cookie_text() const;
  bool operator==(const LoginCookies&) const = default;
};

// Whether a value may go into a Cookie header as it is: printable ASCII
// without blanks, quotes, backslashes or ";" (a value from an answer or a
// file can never add a header line or another cookie).
bool is_safe_cookie_value(std::string_view value);

// The cookies of a finished QR login: the "name=value" pairs of the answer's
// Set-Cookie lines (`set_cookies`, as response_cookies gives them), each one
// missing there taken from the query of `cross_domain_url` (data.url); unsafe
// values count as missing.
LoginCookies login_cookies_from(std::string_view set_cookies, std::string_view cross_domain_url,
                                std::string refresh_token);

}  // namespace pelmora
