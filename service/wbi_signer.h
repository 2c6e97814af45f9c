// WBI signing of the service's query strings. The service accepts several
// calls (the uploader listing, the play address) only with a `wts` time and a
// `w_rid` digest made from two keys it hands out on its navigation call and
// changes daily. The free functions are pure; WbiSigner keeps the day's mixin
// key and is shared by every thread (its own lock, held while the keys are
// fetched so that they are fetched once). Failures give empty texts.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

struct QueryParam {
  std::string name;
  std::string value;  // plain text; encoded when the query is built
};
using QueryParams = std::vector<QueryParam>;

struct WbiKeys {
  std::string img_key;
  std::string sub_key;
  bool empty() const { return img_key.empty() || sub_key.empty(); }
};

// File-name stem of a key address: ".../bfs/wbi/7cd0...077c.png" gives "7cd0...077c".
std::string wbi_key_from_url(std::string_view url);
// The keys of a navigation answer ("data.wbi_img.img_url" and "sub_url"),
// whatever its "code" (-101 when not logged in still carries them).
WbiKeys wbi_keys_from_nav(std::string_view answer_text);
// The first 32 characters of img_key + sub_key reordered by the fixed table;
// empty when the two keys together are shorter than the table.
std::string wbi_mixin_key(std::string_view img_key, std::string_view sub_key);

// encodeURIComponent: letters, digits and "-_.!~*'()" stay, every other byte
// becomes %XX in upper-case hex (a space is %20).
std::string wbi_percent_encode(std::string_view text);
// Lower-case hex MD5 of the bytes.
std::string md5_hex(std::string_view bytes);
// The query to send: the parameters plus wts, sorted by name, values without
// the characters !'()*, encoded, then "&w_rid=" + md5_hex(query + mixin_key).
std::string wbi_signed_query(QueryParams params, std::string_view mixin_key, std::int64_t wts);

struct WbiSignerOptions {
  // Answer text of the navigation call; empty on failure.
  std::function<std::string()> fetch_nav;
  // Unix seconds; the system clock when not set.
  std::function<std::int64_t()> unix_seconds;
};

class WbiSigner {
 public:
  explicit WbiSigner(WbiSignerOptions options);

  // Today's mixin key (China time). Fetched on first use and again on a new
  // day or after forget_keys; empty when the navigation answer has no keys
  // (then the next call asks again).
  std::string mixin_key();
  // The signed query for the parameters at the current time; without a key the
  // parameters and wts alone, which the service will refuse.
  std::string sign(QueryParams params);
  // The service refused a signature: ask for the keys again on next use.
  void forget_keys();

 private:
  std::int64_t now() const;

  WbiSignerOptions options_;
  std::mutex mutex_;
  std::string mixin_key_;
  std::int64_t key_day_ = -1;
};

}  // namespace pelmora
