// The browser identity and the manners the video service expects today.
// Every request to the service's hosts, pictures and video files included,
// carries a desktop browser's User-Agent and the video site as Referer. The
// buvid3 cookie, obtained once per run (Set-Cookie of the main page, else the
// finger call) and kept in memory only, goes to the service's own hosts alone
// (API, space, video page, comment; takes_cookie is the one rule), never to
// the picture and file hosts. List and info calls are spaced apart, and a
// kind of call that the service refused is paused for every thread. One
// process-wide object, made after the hosts are known; every member is
// thread-safe. Lock order: the signer's lock may be held while the session's
// locks are taken, never the reverse. Nothing throws.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/call_rate_limit.h"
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
  // Unix seconds for signing; the system clock when not set.
  std::function<std::int64_t()> unix_seconds;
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
  // Whether a request to `address` may carry the cookie: only when it is on
  // one of the service's own hosts (scheme, host and port as configured).
  bool takes_cookie(std::string_view address) const;
  // "buvid3=..." for an address that takes the cookie, else empty (and then
  // no buvid3 is fetched).
  std::string cookie_for(std::string_view address);
  // A GET of `url` with the identity headers, the cookie when the host takes
  // it, the network settings and the answer size cap.
  WebRequestOptions request_for(std::string url);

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

  std::string obtain_buvid3() const;
  std::string fetch_nav();

  const ServiceSessionOptions options_;
  WbiSigner signer_;

  std::mutex identity_mutex_;
  std::string buvid3_;
  int buvid_attempts_made_ = 0;

  std::mutex turn_mutex_;
  std::array<Clock::time_point, kCallKindCount> paused_until_{};
  CallRateLimit rate_limit_;
};

}  // namespace pelmora
