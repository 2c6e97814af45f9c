/*
 * Runs QR logins and the sessions they create, all under one mutex. new_key records a key with its
 * issue time. poll counts each poll and moves the key through the QrSchedule, unless a pin from
 * set_state or expire_next_key overrides it. On the confirming poll, poll calls issue for the
 * account chosen by set_account. issue stores the decoded SESSDATA in sessions_, which account_of
 * then consults until expire_sessions clears it. cookie_value pulls one cookie out of a Cookie
 * header for account_of's callers.
 */
#include "tools/sample_service/sample_login.h"

#include <ctime>

#include "service/wbi_signer.h"
#include "tools/sample_service/sample_answer.h"
#include "tools/sample_service/sample_fixtures.h"

namespace pelmora {

namespace {

// One hundred and eighty days in seconds. issue adds it to the current time to get the expiry that
// is embedded in SESSDATA and sent as the cookies' Expires.
constexpr std::int64_t kSessionSeconds = 180LL * 24 * 3600;

// Clients may keep the issued SESSDATA as it is or percent-decode it.
std::string decoded_sessdata(std::string_view value) {
  // Both letter cases of each escape are replaced, so an issued value and its decoded form map to
  // the same sessions_ key.
  std::string text = replace_every(std::string(value), "%2C", ",");
  text = replace_every(std::move(text), "%2c", ",");
  text = replace_every(std::move(text), "%2A", "*");
  return replace_every(std::move(text), "%2a", "*");
}

}  // namespace

std::string SampleLoginCookies::cookie_header() const {
  return "SESSDATA=" + sessdata + "; bili_jct=" + bili_jct + "; DedeUserID=" + dede_user_id +
         "; DedeUserID__ckMd5=" + dede_user_id_ckmd5 + "; sid=" + sid;
}

SampleLogin::SampleLogin() : random_(std::random_device{}()) {}

std::string SampleLogin::random_hex(std::size_t digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(digits, '0');
  // random_ is shared state, so this needs mutex_ held, as do the issue calls that use it.
  for (char& c : text) c = kDigits[random_() % 16];
  return text;
}

SampleLoginCookies SampleLogin::issue(SampleAccountKind account) {
  SampleLoginCookies login;
  login.account = account;
  login.mid =
      account == SampleAccountKind::kPremium ? sample::kPremiumUserMid : sample::kNormalUserMid;
  login.expires = static_cast<std::int64_t>(std::time(nullptr)) + kSessionSeconds;
  static constexpr char kTail[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string tail(44, 'A');
  for (char& c : tail) c = kTail[random_() % 64];
  // The separators are written percent-encoded. A client may send back either form, because
  // sessions_ stores the value after decoded_sessdata.
  login.sessdata = random_hex(8) + "%2C" + std::to_string(login.expires) + "%2C" + random_hex(5) +
                   "%2A" + random_hex(2) + tail;
  login.bili_jct = random_hex(32);
  login.dede_user_id = std::to_string(login.mid);
  // The ckMd5 value is the first 16 hex digits of the md5 of the mid followed by 8 random hex
  // digits, so it differs between logins.
  login.dede_user_id_ckmd5 = md5_hex(login.dede_user_id + random_hex(8)).substr(0, 16);
  login.sid = random_hex(8);
  login.refresh_token = random_hex(32);
  // A repeated decoded SESSDATA would overwrite the earlier entry rather than add one.
  sessions_[decoded_sessdata(login.sessdata)] = account;
  return login;
}

std::string SampleLogin::new_key() {
  std::lock_guard lock(mutex_);
  std::string key = random_hex(32);
  Key& entry = keys_[key];
  entry.issued = std::chrono::steady_clock::now();
  // The pin is consumed by exactly one key, so only the first new_key after expire_next_key is
  // born expired.
  if (expire_next_) {
    entry.pinned = QrState::kExpired;
    expire_next_ = false;
  }
  last_key_ = key;
  return key;
}

QrPoll SampleLogin::poll(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = keys_.find(key);
  // An unknown key, or one that has already logged in, answers the QrPoll default: kExpired with
  // no login.
  if (it == keys_.end() || it->second.used)
    return {};
  Key& entry = it->second;
  ++entry.polls;
  // The count goes up before the age check. The age check also comes before the pin, so even a
  // pinned key answers 86038 once lifetime_s has passed.
  if (std::chrono::steady_clock::now() - entry.issued >= std::chrono::seconds(schedule_.lifetime_s))
    return {};
  // With the default schedule (2, 2), polls 1–2 answer kUnscanned, polls 3–4 answer kScanned, and
  // poll 5 confirms.
  QrState state = QrState::kConfirmed;
  if (entry.pinned) {
    state = *entry.pinned;
  } else if (entry.polls <= schedule_.unscanned_polls) {
    state = QrState::kUnscanned;
  } else if (entry.polls <= schedule_.unscanned_polls + schedule_.scanned_polls) {
    state = QrState::kScanned;
  }
  if (state != QrState::kConfirmed)
    return {state, std::nullopt};
  // Marking the key used makes every later poll fall into the unknown-or-used branch. The account
  // logged in is whichever account_ holds at this poll, not when the key was issued.
  entry.used = true;
  return {state, issue(account_)};
}

std::string SampleLogin::last_key() const {
  std::lock_guard lock(mutex_);
  return last_key_;
}

void SampleLogin::set_schedule(const QrSchedule& schedule) {
  std::lock_guard lock(mutex_);
  schedule_ = schedule;
}

bool SampleLogin::set_state(std::string_view key, QrState state) {
  std::lock_guard lock(mutex_);
  const auto it = keys_.find(key);
  if (it == keys_.end())
    return false;
  it->second.pinned = state;
  return true;
}

void SampleLogin::expire_next_key() {
  std::lock_guard lock(mutex_);
  expire_next_ = true;
}

void SampleLogin::set_account(SampleAccountKind account) {
  std::lock_guard lock(mutex_);
  account_ = account;
}

SampleLoginCookies SampleLogin::sign_in(SampleAccountKind account) {
  std::lock_guard lock(mutex_);
  return issue(account);
}

std::optional<SampleAccountKind> SampleLogin::account_of(std::string_view sessdata) const {
  // An empty value is refused before taking the lock, so a request without SESSDATA is never
  // looked up.
  if (sessdata.empty())
    return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(decoded_sessdata(sessdata));
  if (it == sessions_.end())
    return std::nullopt;
  return it->second;
}

void SampleLogin::expire_sessions() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

std::size_t SampleLogin::session_count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::string cookie_value(std::string_view cookie_header, std::string_view name) {
  std::size_t at = 0;
  while (at < cookie_header.size()) {
    std::size_t end = cookie_header.find(';', at);
    if (end == std::string_view::npos)
      end = cookie_header.size();
    std::string_view pair = cookie_header.substr(at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // Requires at least one character after "name=" and returns the first match. For "a=1;
    // SESSDATA=x", "SESSDATA" yields "x", while "SESSDATAX=1" is skipped.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    at = end + 1;
  }
  return {};
}

}  // namespace pelmora
