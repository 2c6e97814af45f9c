/*
 * Holds the state behind every service request. That is the buvid3 cookie (fetched lazily under
 * identity_mutex_), the login with a generation counter (login_mutex_), and the per-kind pauses
 * and rate limit (turn_mutex_). prepare builds each request from the options and adds the buvid3
 * and login cookies by host. It records the login generation sent, so login_refused can expire
 * that login only. call_with_retries drives wait_turn and pause around each send. The signer
 * fetches its keys through fetch_nav, which is itself a call through this session.
 */
#include "service/service_session.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "service/service_call.h"
#include "web/json_doc.h"
#include "web/url_origin.h"

namespace pelmora {

namespace {

constexpr std::string_view kBuvidName = "buvid3";

std::size_t kind_index(CallKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A kind out of range falls back to kOther's slot, keeping the array index in bounds.
  return index < kCallKindCount ? index : static_cast<std::size_t>(CallKind::kOther);
}

bool is_limited(CallKind kind) {
  // kOther calls skip the rate limit and only wait out pauses.
  return kind == CallKind::kList || kind == CallKind::kInfo || kind == CallKind::kPlay;
}

// The value of one "name=value" item of a "; "-joined cookie text.
std::string cookie_value(std::string_view cookies, std::string_view name) {
  // For ("a=1; buvid3=XY", "buvid3") the loop skips "a=1", strips the space before "buvid3=XY" and
  // returns "XY"; "buvid3x=1" fails the '=' check.
  while (!cookies.empty()) {
    const std::size_t end = cookies.find(';');
    std::string_view item = cookies.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.size() > name.size() && item.substr(0, name.size()) == name &&
        item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    if (end == std::string_view::npos)
      break;
    cookies.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

// options_ is declared before signer_, so it is already set when the signer's lambda and
// unix_seconds are taken; a negative spacing is clamped to 0.
ServiceSession::ServiceSession(ServiceSessionOptions options)
    : options_(std::move(options)),
      signer_(WbiSignerOptions{[this] { return fetch_nav(); }, options_.unix_seconds}),
      rate_limit_(std::chrono::milliseconds(std::max(options_.call_spacing_ms, 0))) {}

std::string browser_identity_headers(const ServiceHosts& hosts, std::string_view user_agent) {
  return "User-Agent: " + std::string(user_agent) +
         "\r\nReferer: " + service_origin(hosts.video_page_host) + "/";
}

std::string ServiceSession::identity_headers() const {
  return browser_identity_headers(options_.hosts, options_.user_agent);
}

std::string ServiceSession::referer() const {
  return service_origin(options_.hosts.video_page_host) + "/";
}

std::string ServiceSession::buvid3() {
  std::lock_guard<std::mutex> lock(identity_mutex_);
  // Only empty results use up attempts. After buvid_attempts empty fetches, callers get empty
  // without a request. The lock held across the fetch makes concurrent first callers wait for one
  // fetch.
  if (buvid3_.empty() && buvid_attempts_made_ < options_.buvid_attempts) {
    ++buvid_attempts_made_;
    buvid3_ = obtain_buvid3();
  }
  return buvid3_;
}

std::string ServiceSession::obtain_buvid3() const {
  // Built by hand rather than through prepare: prepare calls buvid3(), which would lock
  // identity_mutex_ again while it is held here.
  WebRequestOptions request;
  request.headers = identity_headers();
  request.proxy = options_.proxy;
  request.timeout_seconds = options_.timeout_seconds;
  request.timeout_ms_override = options_.timeout_ms_override;
  request.max_body_bytes = kServiceAnswerMaxBytes;

  request.url = service_origin(options_.hosts.video_page_host) + "/";
  const WebResponse page = web_request(request);
  std::string value = cookie_value(page.returned_cookies, kBuvidName);
  if (!value.empty())
    return value;

  request.url = service_address(options_.hosts.api_host, "/x/frontend/finger/spi");
  const WebResponse finger = web_request(request);
  JsonDoc answer;
  // A finger answer that is not JSON, or has no data.b_3, gives empty and counts as a failed
  // attempt.
  if (!answer.parse(decode_utf8_body(finger.body)))
    return {};
  return answer.get_text("data.b_3");
}

std::string ServiceSession::fetch_nav() {
  // As a kInfo call the key fetch is spaced with info calls and retried on refusal. Being
  // unsigned, its refusal never calls forget_keys.
  const ServiceResponse nav = service_get_json(
      *this, service_address(options_.hosts.api_host, "/x/web-interface/nav"), CallKind::kInfo);
  return nav.text;
}

// The one place that says which hosts get which cookies: buvid3 goes to all
// of the service's own hosts, the login to those whose calls read the
// account (the space host serves pages only).
bool ServiceSession::takes_cookie(std::string_view address) const {
  const ServiceHosts& hosts = options_.hosts;
  return on_hosts(address, {&hosts.api_host, &hosts.space_host, &hosts.video_page_host,
                            &hosts.comment_host, &hosts.login_host});
}

bool ServiceSession::takes_login_cookie(std::string_view address) const {
  const ServiceHosts& hosts = options_.hosts;
  return on_hosts(
      address, {&hosts.api_host, &hosts.video_page_host, &hosts.comment_host, &hosts.login_host});
}

bool ServiceSession::on_hosts(std::string_view address,
                              std::initializer_list<const std::string*> hosts) {
  // Matching is by origin: scheme, host and port must all agree, so an http address never matches
  // a host configured without a scheme (https); paths are ignored.
  const std::string origin = url_origin(address);
  if (origin.empty())
    return false;
  for (const std::string* host : hosts) {
    if (url_origin(service_origin(*host) + "/") == origin)
      return true;
  }
  return false;
}

std::string ServiceSession::cookie_for(std::string_view address) {
  // Goes through prepare, so it may set off the first buvid3 fetch.
  return prepare(std::string(address)).options.cookies.value_or(std::string());
}

WebRequestOptions ServiceSession::request_for(std::string url) {
  return prepare(std::move(url)).options;
}

PreparedRequest ServiceSession::prepare(std::string url) {
  PreparedRequest prepared;
  WebRequestOptions& request = prepared.options;
  request.url = std::move(url);
  request.headers = identity_headers();
  request.proxy = options_.proxy;
  request.timeout_seconds = options_.timeout_seconds;
  request.timeout_ms_override = options_.timeout_ms_override;
  request.max_body_bytes = kServiceAnswerMaxBytes;

  std::string cookie;
  // buvid3 is asked for only for addresses that take it, so a picture or file address never sets
  // off the fetch.
  if (takes_cookie(request.url)) {
    if (const std::string buvid = buvid3(); !buvid.empty())
      cookie = std::string(kBuvidName) + "=" + buvid;
  }
  if (takes_login_cookie(request.url)) {
    // The cookies and their generation are read under one lock, so the recorded generation is that
    // of the cookies sent.
    std::lock_guard<std::mutex> lock(login_mutex_);
    if (login_.logged_in() && !login_expired_) {
      cookie += cookie.empty() ? "" : "; ";
      cookie += login_.cookie_text();
      prepared.login_generation = login_generation_;
    }
  }
  if (!cookie.empty())
    request.cookies = std::move(cookie);
  return prepared;
}

void ServiceSession::set_login(LoginCookies cookies) {
  std::lock_guard<std::mutex> lock(login_mutex_);
  login_ = std::move(cookies);
  // Every change, clear_login included, bumps the generation, so any set login has a generation of
  // at least 1. A -101 answer to cookies sent before the change is then ignored.
  ++login_generation_;
  login_expired_ = false;
}

void ServiceSession::clear_login() {
  set_login({});
}

LoginCookies ServiceSession::login() const {
  std::lock_guard<std::mutex> lock(login_mutex_);
  return login_;
}

LoginStatus ServiceSession::login_status() const {
  std::lock_guard<std::mutex> lock(login_mutex_);
  if (!login_.logged_in())
    return LoginStatus::kLoggedOut;
  return login_expired_ ? LoginStatus::kExpired : LoginStatus::kLoggedIn;
}

void ServiceSession::login_refused(std::uint64_t login_generation) {
  {
    std::lock_guard<std::mutex> lock(login_mutex_);
    // Nothing happens when the request carried no login, a newer login was set, this one already
    // expired (so the callback runs once) or no login is set.
    if (login_generation == 0 || login_generation != login_generation_ || login_expired_ ||
        !login_.logged_in())
      return;
    login_expired_ = true;
  }
  // Told outside the lock: the callback may post to a thread that asks the
  // session for its status.
  if (options_.login_expired)
    options_.login_expired(kLoginExpiredText);
  else
    show_status(kLoginExpiredText);
}

void ServiceSession::wait_turn(CallKind kind) {
  Clock::time_point start;
  {
    std::lock_guard<std::mutex> lock(turn_mutex_);
    // start is the later of now and the kind's pause end, so a kind paused for 3 s starts 3 s from
    // now.
    start = std::max(Clock::now(), paused_until_[kind_index(kind)]);
  }
  // The slot is taken now, so threads waiting together go one after another.
  if (is_limited(kind))
    start = rate_limit_.reserve(kind_index(kind), start);
  // Sleeps with no lock held, so other kinds and threads are not held up.
  std::this_thread::sleep_until(start);
}

void ServiceSession::pause(CallKind kind, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(turn_mutex_);
  Clock::time_point& until = paused_until_[kind_index(kind)];
  // max keeps a longer pause set by another thread from being shortened.
  until = std::max(until, Clock::now() + delay);
}

const std::vector<int>& ServiceSession::retry_delays(CallKind kind) const {
  // Play calls use their own list, empty by default, so their refusals come back at once.
  return kind == CallKind::kPlay ? options_.play_retry_delays_ms : options_.retry_delays_ms;
}

void ServiceSession::show_status(std::string_view message) const {
  if (options_.show_status)
    options_.show_status(message);
}

}  // namespace pelmora
