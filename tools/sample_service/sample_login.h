// QR-code login of the sample service and the sessions it hands out: each
// QR key moves from "not scanned" (86101) to "scanned, not confirmed" (86090)
// to logged in (0) by the number of polls, or as a test sets it; a used,
// expired or unknown key answers 86038. A login issues fresh cookie values
// (SESSDATA, bili_jct, DedeUserID, ...) that the service then recognises
// until expire_sessions().
//
// Any thread may call any member; every member takes the object's own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace pelmora {

// Which account a QR login or sign_in() logs in.
enum class SampleAccountKind {
  kNormal,   // logged in, no premium membership: qualities up to 1080P
  kPremium,  // 大会员 (yearly): every quality
};

// Where a QR key stands; poll() answers its code.
enum class QrState {
  kUnscanned = 86101,  // "未扫码"
  kScanned = 86090,    // "二维码已扫码未确认"
  kConfirmed = 0,      // the next poll logs in, later polls answer 86038
  kExpired = 86038,    // "二维码已失效"
};

// How a key moves by itself: its first `unscanned_polls` polls answer 86101,
// the next `scanned_polls` 86090, the one after logs in. A key older than
// `lifetime_s` seconds has expired, as the service's do after 180 s.
struct QrSchedule {
  int unscanned_polls = 2;
  int scanned_polls = 2;
  int lifetime_s = 180;
};

// The cookie values of one login, as its Set-Cookie headers carry them.
struct SampleLoginCookies {
  SampleAccountKind account = SampleAccountKind::kNormal;
  std::uint64_t mid = 0;
  std::string sessdata;  // like the service's: "<hex>%2C<expiry>%2C<hex>%2A<hex>"
  std::string bili_jct;
  std::string dede_user_id;
  std::string dede_user_id_ckmd5;
  std::string sid;
  std::string refresh_token;
  std::int64_t expires = 0;  // Unix seconds

  // "SESSDATA=...; bili_jct=...; DedeUserID=...; DedeUserID__ckMd5=...; sid=...",
  // a Cookie header that a logged-in client sends.
  std::string cookie_header() const;
};

struct QrPoll {
  QrState state = QrState::kExpired;
  std::optional<SampleLoginCookies> login;  // set with kConfirmed
};

class SampleLogin {
 public:
  SampleLogin();

  // A new 32-hex-digit key, not scanned.
  std::string new_key();
  // The key's state for this poll (counting the poll), with the new login
  // when it is the one that logs in.
  QrPoll poll(std::string_view key);
  std::string last_key() const;  // empty before the first new_key()

  void set_schedule(const QrSchedule& schedule);
  // Pins a key to `state`: it answers that from then on (kConfirmed logs in
  // once). False for a key never issued.
  bool set_state(std::string_view key, QrState state);
  // The next key issued has expired at once.
  void expire_next_key();
  void set_account(SampleAccountKind account);  // who the next QR login is

  // A login without a QR code, for tests that need a logged-in client.
  SampleLoginCookies sign_in(SampleAccountKind account);
  // The account of a SESSDATA value issued and not expired; nullopt otherwise.
  // The value may come percent-encoded as issued or decoded.
  std::optional<SampleAccountKind> account_of(std::string_view sessdata) const;
  // Every SESSDATA issued so far stops being valid.
  void expire_sessions();
  std::size_t session_count() const;

 private:
  struct Key {
    std::chrono::steady_clock::time_point issued;
    int polls = 0;
    std::optional<QrState> pinned;
    bool used = false;
  };

  std::string random_hex(std::size_t digits);           // caller holds mutex_
  SampleLoginCookies issue(SampleAccountKind account);  // caller holds mutex_

  mutable std::mutex mutex_;
  std::mt19937_64 random_;
  QrSchedule schedule_;
  SampleAccountKind account_ = SampleAccountKind::kNormal;
  bool expire_next_ = false;
  std::string last_key_;
  std::map<std::string, Key, std::less<>> keys_;
  std::map<std::string, SampleAccountKind, std::less<>> sessions_;  // decoded SESSDATA
};

// The value of cookie `name` in a Cookie header, empty when absent.
std::string cookie_value(std::string_view cookie_header, std::string_view name);

}  // namespace pelmora
