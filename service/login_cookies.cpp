/*
 * Reads and writes the login cookies through one table that maps each cookie name to its
 * LoginCookies member, so cookie_text and login_cookies_from cover the same five fields in the
 * same order. Every value must pass is_safe_cookie_value both on the way in and on the way out.
 */
#include "service/login_cookies.h"

#include <array>
#include <utility>

#include "web/http_text.h"

namespace pelmora {

namespace {

struct CookieField {
  std::string_view name;
  std::string LoginCookies::*member;
};

// The order here is the order of the Cookie header text.
constexpr std::array<CookieField, 5> kCookieFields = {{
    {"SESSDATA", &LoginCookies::sessdata},
    {"bili_jct", &LoginCookies::bili_jct},
    {"DedeUserID", &LoginCookies::dede_user_id},
    {"DedeUserID__ckMd5", &LoginCookies::dede_user_id_md5},
    {"sid", &LoginCookies::sid},
}};

// The value of `name` among `separator`-joined "name=value" items; empty
// when absent. Names match exactly: "DedeUserID" is no "DedeUserID__ckMd5".
std::string_view item_value(std::string_view items, std::string_view separator,
                            std::string_view name) {
  // Items are trimmed, so "a=1; b=2" finds b, and the first exact match wins.
  for (std::string_view item : split_text(items, separator)) {
    item = trim_spaces(item);
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos && item.substr(0, equals) == name)
      return item.substr(equals + 1);
  }
  return {};
}

}  // namespace

std::string LoginCookies::cookie_text() const {
  std::string text;
  for (const CookieField& field : kCookieFields) {
    const std::string& value = this->*field.member;
    // Empty or unsafe values are skipped, so no bare "name=" is written.
    if (!is_safe_cookie_value(value))
      continue;
    if (!text.empty())
      text += "; ";
    text += field.name;
    text += '=';
    text += value;
  }
  return text;
}

bool is_safe_cookie_value(std::string_view value) {
  if (value.empty())
    return false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses bytes up to space and from DEL up, which covers control characters and every UTF-8
    // byte, as well as ';', '"' and '\\'.
    if (byte <= 0x20 || byte >= 0x7F || c == ';' || c == '"' || c == '\\')
      return false;
  }
  return true;
}

LoginCookies login_cookies_from(std::string_view set_cookies, std::string_view cross_domain_url,
                                std::string refresh_token) {
  std::string_view query;
  if (const std::size_t mark = cross_domain_url.find('?'); mark != std::string_view::npos) {
    query = cross_domain_url.substr(mark + 1);
    // The fragment is cut off so that a value at the end of the query doesn't carry "#…".
    query = query.substr(0, query.find('#'));
  }
  LoginCookies cookies;
  for (const CookieField& field : kCookieFields) {
    std::string_view value = item_value(set_cookies, ";", field.name);
    // Set-Cookie wins; the query only fills a value that is missing or unsafe there.
    if (!is_safe_cookie_value(value))
      value = item_value(query, "&", field.name);
    if (is_safe_cookie_value(value))
      cookies.*field.member = std::string(value);
  }
  if (is_safe_cookie_value(refresh_token))
    cookies.refresh_token = std::move(refresh_token);
  return cookies;
}

}  // namespace pelmora
