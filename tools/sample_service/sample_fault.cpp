#include "tools/sample_service/sample_fault.h"

namespace pelmora {

void FaultTable::set(std::string path_prefix, Fault fault) {
  std::lock_guard lock(mutex_);
  std::string query = fault.query_contains;
  faults_[{std::move(path_prefix), std::move(query)}] = std::move(fault);
}

void FaultTable::clear(std::string_view path_prefix) {
  std::lock_guard lock(mutex_);
  std::erase_if(faults_, [&](const auto& entry) { return entry.first.first == path_prefix; });
}

void FaultTable::clear_all() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(std::string_view path, std::string_view target) {
  std::lock_guard lock(mutex_);
  auto best = faults_.end();
  const auto better = [&](const auto& it) {
    if (best == faults_.end())
      return true;
    const auto& [prefix, query] = it->first;
    if (prefix.size() != best->first.first.size())
      return prefix.size() > best->first.first.size();
    return !query.empty() && best->first.second.empty();
  };
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const auto& [prefix, query] = it->first;
    if (!path.starts_with(prefix))
      continue;
    if (!query.empty() && target.find(query) == std::string_view::npos)
      continue;
    if (better(it))
      best = it;
  }
  if (best == faults_.end())
    return std::nullopt;
  Fault fault = best->second;
  if (best->second.times > 0 && --best->second.times == 0)
    faults_.erase(best);
  return fault;
}

}  // namespace pelmora
