/*
 * Renews a session's login cookies in four calls to the service. An info query says whether
 * renewal is due and may give a timestamp. correspond_path turns that time into an RSA-OAEP
 * ciphertext in hex that names a page, and refresh_csrf_from_page takes a one-time token out of
 * that page. A form post then trades the old refresh token and that token for new cookies, which
 * renewed merges over the old ones before they are checked, set in the session and only then
 * confirmed. Every early exit goes through failed, so the state stays at its default kFailed and
 * the session keeps its login.
 */
#include "service/login_refresh.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>
#include <memory>
#include <vector>

#include "service/service_call.h"
#include "web/http_text.h"
#include "web/json_doc.h"

namespace pelmora {

const std::string_view kLoginRefreshPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDLgd2OAkcGVtoE3ThUREbio0Eg\n"
    "Uc/prcajMKXvkCKFCWhJYJcLkcM2DKKcSeFpD/j6Boy538YXnR6VhcuUJOhH2x71\n"
    "nzPjfdTcqMz7djHum0qSZA0AyCBDABUqCrfNgCiJ00Ra7GmRj+YCK1NJEuewlb40\n"
    "JNrRuoEUXpabUzGB8QIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

namespace {

// Without its optional csrf parameter: a cookie never goes into an address.
constexpr std::string_view kInfoPath = "/x/passport-login/web/cookie/info";
constexpr std::string_view kCorrespondPath = "/correspond/1/";
constexpr std::string_view kRefreshPath = "/x/passport-login/web/cookie/refresh";
constexpr std::string_view kConfirmPath = "/x/passport-login/web/confirm/refresh";

constexpr std::string_view kNoTokenText = "登录信息中没有刷新口令，请重新扫码登录";
constexpr std::string_view kNotLoggedInText = "未登录";
constexpr std::string_view kPageText = "无法取得登录刷新口令";
constexpr std::string_view kNoCookiesText = "刷新登录未返回账号凭据";

// One deleter type with an overload per OpenSSL handle, so each unique_ptr below frees its object
// on every early return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// Two digits per byte, high nibble first: byte 0xA7 gives "a7", so a 128-byte ciphertext gives 256
// characters.
std::string lower_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

// Only error is set; state keeps the struct's default of kFailed and cookies stay empty.
LoginRefresh failed(std::string_view error) {
  LoginRefresh refresh;
  refresh.error = std::string(error);
  return refresh;
}

// Picks the most specific text. No HTTP status at all means the host was not reached. An answer
// that was neither refused nor carried a code is described by its status, so a 502 gives the text
// ending in "HTTP 502". Anything else goes to failure_text.
std::string call_failure_text(const ServiceResponse& answer) {
  if (answer.http_status == 0)
    return "无法连接登录服务";
  if (!answer.refused && answer.code.empty())
    return "登录服务回答 HTTP " + std::to_string(answer.http_status);
  return failure_text(answer);
}

// The new cookies over the old ones: what the renewal did not set stays.
LoginCookies renewed(const LoginCookies& old, const LoginCookies& fresh) {
  // sessdata and refresh_token are not in the list, so they always come from fresh; the caller
  // relies on that when it rejects a renewal whose sessdata did not change or whose refresh_token
  // is empty.
  LoginCookies merged = fresh;
  for (auto member : {&LoginCookies::bili_jct, &LoginCookies::dede_user_id,
                      &LoginCookies::dede_user_id_md5, &LoginCookies::sid}) {
    if ((merged.*member).empty())
      merged.*member = old.*member;
  }
  return merged;
}

}  // namespace

std::string correspond_path(std::int64_t unix_ms, std::string_view public_key_pem) {
  // Any OpenSSL step that fails returns an empty string, which the caller reports with the page
  // text.
  const std::unique_ptr<BIO, KeyFree> bio(
      BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())));
  if (!bio)
    return {};
  const std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key)
    return {};
  const std::unique_ptr<EVP_PKEY_CTX, KeyFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  // The page's script encrypts with WebCrypto's RSA-OAEP: SHA-256 for the
  // digest and for MGF1.
  if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) <= 0)
    return {};
  const std::string message = "refresh_" + std::to_string(unix_ms);
  const auto* plain = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t size = 0;
  // The first call, with a null output, only reports the buffer size. The second writes the
  // ciphertext and may lower size, so only size bytes are turned into hex.
  if (EVP_PKEY_encrypt(context.get(), nullptr, &size, plain, message.size()) <= 0)
    return {};
  std::vector<unsigned char> cipher(size);
  if (EVP_PKEY_encrypt(context.get(), cipher.data(), &size, plain, message.size()) <= 0)
    return {};
  return lower_hex(cipher.data(), size);
}

std::string refresh_csrf_from_page(std::string_view html) {
  // Finds the attribute, then the '>' that closes that opening tag, then the next '<'. For <div
  // id="1-name"> abc </div> the text between them is " abc ", trimmed to "abc". A value failing
  // is_safe_cookie_value gives empty, the same result as a missing tag.
  const std::size_t id = html.find("id=\"1-name\"");
  if (id == std::string_view::npos)
    return {};
  const std::size_t open_end = html.find('>', id);
  if (open_end == std::string_view::npos)
    return {};
  const std::size_t close = html.find('<', open_end + 1);
  if (close == std::string_view::npos)
    return {};
  const std::string_view token = trim_spaces(html.substr(open_end + 1, close - open_end - 1));
  return is_safe_cookie_value(token) ? std::string(token) : std::string();
}

LoginRefresh refresh_login_if_needed(ServiceSession& session, const LoginRefreshOptions& options) {
  const ServiceHosts& hosts = session.options().hosts;
  const LoginCookies old = session.login();
  // These checks run before any network call. A session that is not logged in fails at once, and
  // so does a login without refresh_token or bili_jct, since the renewal sends them as
  // refresh_token and csrf.
  if (session.login_status() != LoginStatus::kLoggedIn)
    return failed(session.login_status() == LoginStatus::kExpired ? kLoginExpiredText
                                                                  : kNotLoggedInText);
  if (old.refresh_token.empty() || old.bili_jct.empty())
    return failed(kNoTokenText);

  const ServiceResponse info = service_get_json(
      session, service_address(hosts.login_host, kInfoPath), CallKind::kOther, OnRefusal::kReturn);
  // -101 is tested before ok() so that it maps to the expired text rather than to the generic
  // failure text.
  if (info.code == "-101")
    return failed(kLoginExpiredText);
  if (!info.ok())
    return failed(call_failure_text(info));
  JsonDoc info_doc;
  info_doc.parse(info.text);
  // get_json gives the raw JSON text, so only a literal true leads to renewal; false, a missing
  // field or an unparsable answer all count as not needed.
  if (info_doc.get_json("data.refresh") != "true") {
    LoginRefresh refresh;
    refresh.state = LoginRefreshState::kNotNeeded;
    return refresh;
  }
  // The host's time is preferred. A value that is not positive or reaches 1e15 counts as absent,
  // and the options' clock, or else the system clock, gives the milliseconds.
  const double timestamp = info_doc.get_number("data.timestamp");
  std::int64_t unix_ms =
      timestamp > 0 && timestamp < 1e15 ? static_cast<std::int64_t>(timestamp) : 0;
  if (unix_ms == 0) {
    unix_ms = options.unix_ms ? options.unix_ms()
                              : std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
  }

  const std::string path = correspond_path(unix_ms, options.public_key_pem);
  if (path.empty())
    return failed(kPageText);
  // The hex is appended right after kCorrespondPath. Only a 200 answer is searched; status 0 gives
  // the connection text, and every other miss gives the page text.
  const ServiceResponse page =
      service_get_json(session, service_address(hosts.video_page_host, kCorrespondPath) + path,
                       CallKind::kOther, OnRefusal::kReturn);
  const std::string refresh_csrf =
      page.http_status == 200 ? refresh_csrf_from_page(page.text) : std::string();
  if (refresh_csrf.empty())
    return failed(page.http_status == 0 ? std::string("无法连接服务") : std::string(kPageText));

  // csrf is the old bili_jct and refresh_token the old token, with the refresh_csrf taken from the
  // page fetched just before.
  const ServiceResponse renewal =
      service_post_form(session, service_address(hosts.login_host, kRefreshPath),
                        {{"csrf", old.bili_jct},
                         {"refresh_csrf", refresh_csrf},
                         {"source", "main_web"},
                         {"refresh_token", old.refresh_token}},
                        CallKind::kOther, OnRefusal::kReturn);
  if (renewal.code == "-101")
    return failed(kLoginExpiredText);
  if (!renewal.ok())
    return failed(call_failure_text(renewal));
  JsonDoc renewal_doc;
  renewal_doc.parse(renewal.text);
  // The new cookies come from the renewal's Set-Cookie headers and data.refresh_token. The check
  // below requires a logged-in set, a new refresh token and a sessdata different from the old one;
  // otherwise the session keeps its login.
  const LoginCookies fresh = renewed(
      old, login_cookies_from(renewal.set_cookies, "", renewal_doc.get_text("data.refresh_token")));
  if (!fresh.logged_in() || fresh.refresh_token.empty() || fresh.sessdata == old.sessdata)
    return failed(kNoCookiesText);

  // From here the calls carry the new cookies; the confirmation retires the
  // old ones with their token. Should it fail, the new login holds anyway.
  session.set_login(fresh);
  // Its answer is ignored. csrf is the new bili_jct, to match the cookies the session now sends,
  // while refresh_token is the old one being retired.
  service_post_form(session, service_address(hosts.login_host, kConfirmPath),
                    {{"csrf", fresh.bili_jct}, {"refresh_token", old.refresh_token}},
                    CallKind::kOther, OnRefusal::kReturn);
  // The cookies are returned as well, so the caller can save them.
  LoginRefresh refresh;
  refresh.state = LoginRefreshState::kRefreshed;
  refresh.cookies = fresh;
  return refresh;
}

}  // namespace pelmora
