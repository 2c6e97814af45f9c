// Covers of the run by address: the series of one run often share a cover
// address (a collection's videos, a space's placeholder picture), and each is
// fetched once. The bytes are kept up to a bound, the oldest let go first;
// an address asked by several adds at once is fetched by the first while
// the others wait for it. Any thread; never throws but what `fetch` throws.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "web/encoding.h"

namespace pelmora {

class CoverStore {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{32} << 20;

  explicit CoverStore(std::size_t max_bytes = kDefaultMaxBytes) : max_bytes_(max_bytes) {}

  // The kept bytes of `url`, else `fetch`'s (kept when not empty; an empty
  // result is a failed fetch, tried again next time).
  Bytes cover(const std::string& url, const std::function<Bytes()>& fetch);

 private:
  struct Entry {
    std::mutex fetching;  // held by the fetch of this address
    Bytes bytes;
  };

  std::shared_ptr<Entry> entry_for(const std::string& url);
  void account(const std::string& url, std::size_t bytes);

  const std::size_t max_bytes_;
  std::mutex mutex_;  // guards the members below, never held across a fetch
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  std::list<std::string> order_;  // addresses with bytes, oldest first
  std::size_t kept_bytes_ = 0;
};

}  // namespace pelmora
