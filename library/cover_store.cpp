/*
 * Keeps fetched cover bytes per address under one store-wide mutex. A second mutex per entry makes
 * callers asking for the same address wait for a single fetch. account lets the oldest kept
 * addresses go once the byte total passes the bound.
 */
#include "library/cover_store.h"

#include <algorithm>

namespace pelmora {

std::shared_ptr<CoverStore::Entry> CoverStore::entry_for(const std::string& url) {
  std::lock_guard lock(mutex_);
  // operator[] makes an empty slot the first time an address is asked for.
  std::shared_ptr<Entry>& entry = entries_[url];
  if (!entry)
    entry = std::make_shared<Entry>();
  return entry;
}

Bytes CoverStore::cover(const std::string& url, const std::function<Bytes()>& fetch) {
  // An empty address is never stored and is fetched on every call.
  if (url.empty())
    return fetch();
  const std::shared_ptr<Entry> entry = entry_for(url);
  // A second caller for the same address waits here, then finds the first caller's bytes; if that
  // fetch failed, it fetches again itself.
  std::lock_guard fetching(entry->fetching);
  {
    std::lock_guard lock(mutex_);
    if (!entry->bytes.empty())
      return entry->bytes;
  }
  Bytes bytes = fetch();
  // A cover larger than the whole bound is returned but not kept.
  if (!bytes.empty() && bytes.size() <= max_bytes_) {
    {
      std::lock_guard lock(mutex_);
      entry->bytes = bytes;
    }
    account(url, bytes.size());
  }
  return bytes;
}

void CoverStore::account(const std::string& url, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  order_.push_back(url);
  kept_bytes_ += bytes;
  // The oldest covers go first; an address let go is simply fetched again.
  while (kept_bytes_ > max_bytes_ && !order_.empty()) {
    const auto oldest = entries_.find(order_.front());
    order_.pop_front();
    if (oldest == entries_.end())
      continue;
    // min keeps the count from wrapping below zero.
    kept_bytes_ -= std::min(kept_bytes_, oldest->second->bytes.size());
    oldest->second->bytes.clear();
    oldest->second->bytes.shrink_to_fit();
    // The entry stays while someone may hold it; its bytes are gone.
    if (oldest->second.use_count() == 1)
      entries_.erase(oldest);
  }
}

}  // namespace pelmora
