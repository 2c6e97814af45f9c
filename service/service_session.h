// The browser identity and the manners the video service expects today.
// Every request to the service's hosts, pictures and video files included,
// carries a desktop browser's User-Agent and the video site as Referer. The
// buvid3 cookie, obtained once per run (Set-Cookie of the main page, else the
// finger call) and kept in memory only, goes to the service's own hosts alone
// (API, space, video page, comment, login; takes_cookie), never to the
// picture and file hosts. The login cookies, when a login is set, go to the
// API, video page, comment and login hosts (takes_login_cookie); a call made
// with them that the service answers -101 ends the login for the rest of the
// run. List and info calls are spaced apart, and a kind of call that the
// service refused is paused for every thread. One process-wide object, made
// after the hosts are known; every member is thread-safe. Lock order: the
// signer's lock may be held while the session's locks are taken, never the
// reverse. Nothing throws.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/call_rate_limit.h"
#include "service/login_cookies.h"
#include "service/service_hosts.h"
#include "service/wbi_signer.h"
#include "web/web_request.h"

namespace pelmora {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";

// A service answer or page above this size is no answer (they run to KiBs).
inline constexpr std::size_t kServiceAnswerMaxBytes = std::size_t{32} << 20;

// The "User-Agent: ..." and "Referer: ..." lines (CR LF between) of the
// browser the service expects, for any of its hosts.
std::string browser_identity_headers(const ServiceHosts& hosts,
                                     std::string_view user_agent = kBrowserUserAgent);

// What the user is told, once, when the service no longer takes the login.
inline constexpr std::string_view kLoginExpiredText = "登录已过期，请重新扫码登录";

// Calls are paused by kind; list and info calls are also spaced apart.
enum class CallKind { kList = 0, kInfo, kPlay, kOther };
inline constexpr std::size_t kCallKindCount = 4;

struct ServiceSessionOptions {
  ServiceHosts hosts;
  std::string proxy;
  int timeout_seconds = 0;  // as WebRequestOptions
  int timeout_ms_override = 0;
  std::string user_agent{kBrowserUserAgent};
  // Least time between the starts of two calls of the same kind (list, info,
  // play address); 0: no limit. Five calls of a kind a second, as the public
  // downloaders make them without refusals.
  int call_spacing_ms = 200;
  // Wait before each further try of a refused call; the count bounds the tries.
  std::vector<int> retry_delays_ms = {5000, 15000, 40000};
  // The play address is asked on the window thread with the list lock held,
  // so by default a refusal there is not waited out.
  std::vector<int> play_retry_delays_ms;
  // How often per run the buvid3 cookie is asked for before going without.
  int buvid_attempts = 3;
  // Shows the service's message while a refused call waits (status line).
  std::function<void(std::string_view)> show_status;
  // Called once, with kLoginExpiredText, when the service answered -101 to a
  // call made with the login cookies (show_status gets the text when this is
  // not set). It runs on the calling thread, maybe with the signer's lock
  // held: it may only record or post, never call the session.
  std::function<void(std::string_view)> login_expired;
  // Unix seconds for signing; the system clock when not set.
  std::function<std::int64_t()> unix_seconds;
};

enum class LoginStatus { kLoggedOut, kLoggedIn, kExpired };

// A request to send and which login (if any) it carries, so that a -101
// answer ends that login and not one set since.
struct PreparedRequest {
  WebRequestOptions options;
  std::uint64_t login_generation = 0;  // 0: sent without the login cookies
};

class ServiceSession {
 public:
  explicit ServiceSession(ServiceSessionOptions options);
  ServiceSession(const ServiceSession&) = delete;
  ServiceSession& operator=(const ServiceSession&) = delete;

  const ServiceSessionOptions& options() const { return options_; }

  // "User-Agent: ..." and "Referer: ..." lines, CR LF between: what a
  // request to any host of the service carries.
  std::string identity_headers() const;
  // The video site's main page: the Referer of every request.
  std::string referer() const;
  // The buvid3 value, obtained on first use (concurrent first callers wait for
  // one fetch); empty when the service gave none.
  std::string buvid3();
  // Whether a request to `address` may carry the buvid3 cookie: only when it
  // is on one of the service's own hosts (scheme, host and port as
  // configured).
  bool takes_cookie(std::string_view address) const;
  // Whether it may carry the login cookies: the API, video page, comment and
  // login hosts; not the space host, never a picture or file host.
  bool takes_login_cookie(std::string_view address) const;
  // The Cookie text for `address`: "buvid3=..." where it takes the cookie
  // (else no buvid3 is fetched), then the login cookies where it takes them
  // and a login is set and has not expired; empty when none.
  std::string cookie_for(std::string_view address);
  // A GET of `url` with the identity headers, the cookies its host takes,
  // the network settings and the answer size cap.
  WebRequestOptions request_for(std::string url);
  // The same request with the login it carries, for calls that read answers.
  PreparedRequest prepare(std::string url);

  // The login the calls carry from now on (a new one replaces an expired one).
  void set_login(LoginCookies cookies);
  void clear_login();
  // The login as set, expired or not (for saving it); never for display.
  LoginCookies login() const;
  LoginStatus login_status() const;
  // The service answered -101 to a request prepared with this login: the
  // login expires for the rest of the run and login_expired is called, once.
  // A login set since is left alone.
  void login_refused(std::uint64_t login_generation);

  // Blocks until a call of this kind may be sent: after its pause and, for
  // list, info and play-address calls, the rate limit of its kind.
  void wait_turn(CallKind kind);
  // Holds back calls of this kind for at least `delay` from now.
  void pause(CallKind kind, std::chrono::milliseconds delay);
  const std::vector<int>& retry_delays(CallKind kind) const;
  void show_status(std::string_view message) const;

  // Signs with the keys of the navigation call, fetched through this session.
  WbiSigner& signer() { return signer_; }

 private:
  using Clock = std::chrono::steady_clock;

  static bool on_hosts(std::string_view address, std::initializer_list<const std::string*> hosts);
  std::string obtain_buvid3() const;
  std::string fetch_nav();

  const ServiceSessionOptions options_;
  WbiSigner signer_;

  std::mutex identity_mutex_;
  std::string buvid3_;
  int buvid_attempts_made_ = 0;

  mutable std::mutex login_mutex_;
  LoginCookies login_;
  std::uint64_t login_generation_ = 0;  // of login_; bumped by every change
  bool login_expired_ = false;

  std::mutex turn_mutex_;
  std::array<Clock::time_point, kCallKindCount> paused_until_{};
  CallRateLimit rate_limit_;
};

}  // namespace pelmora
