/*
 * Keeps the fault switches behind one mutex and chooses, for each request, the single fault that
 * applies. set keys a fault by path prefix, query filter and method, so setting the same triple
 * again replaces the old entry. take scans every entry and keeps the longest matching prefix,
 * breaking ties with filters_set. It then counts the request against times and erases the entry
 * when that count reaches zero.
 */
#include "tools/sample_service/sample_fault.h"

namespace pelmora {

namespace {

int filters_set(const Fault& fault) {
  // Counts the optional filters set, from 0 to 2. A fault limited to both a query text and a
  // method beats an unfiltered one on the same prefix.
  return (fault.query_contains.empty() ? 0 : 1) + (fault.method.empty() ? 0 : 1);
}

}  // namespace

void FaultTable::set(std::string path_prefix, Fault fault) {
  std::lock_guard lock(mutex_);
  auto key = std::make_tuple(std::move(path_prefix), fault.query_contains, fault.method);
  faults_[std::move(key)] = std::move(fault);
}

void FaultTable::clear(std::string_view path_prefix) {
  std::lock_guard lock(mutex_);
  std::erase_if(faults_,
                [&](const auto& entry) { return std::get<0>(entry.first) == path_prefix; });
}

void FaultTable::clear_all() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(std::string_view method, std::string_view path,
                                      std::string_view target) {
  std::lock_guard lock(mutex_);
  auto best = faults_.end();
  std::size_t best_length = 0;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const std::string& prefix = std::get<0>(it->first);
    const Fault& fault = it->second;
    if (!path.starts_with(prefix))
      continue;
    if (!fault.query_contains.empty() &&
        target.find(fault.query_contains) == std::string_view::npos) {
      continue;
    }
    if (!fault.method.empty() && fault.method != method)
      continue;
    const bool better =
        best == faults_.end() || prefix.size() > best_length ||
        (prefix.size() == best_length && filters_set(fault) > filters_set(best->second));
    if (better) {
      best = it;
      best_length = prefix.size();
    }
  }
  if (best == faults_.end())
    return std::nullopt;
  Fault fault = best->second;
  // The copy returned is taken before the decrement. With times 2, the first take returns 2, the
  // second returns 1 and erases the entry; times of -1 or 0 never count down.
  if (best->second.times > 0 && --best->second.times == 0)
    faults_.erase(best);
  return fault;
}

}  // namespace pelmora
