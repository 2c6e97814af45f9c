/*
 * Keeps the control values in four name-keyed maps under one mutex, with a shared store() helper
 * that tells whether a value really changed. Each setter changes its map under the lock, releases
 * it, and only then calls notify(), which copies the observer under the lock and calls the copy
 * unlocked. The observer thus hears only real changes and may itself be replaced at any time.
 * Reading a name never set gives an empty text, unchecked or page 0 and adds nothing to a map.
 */
#include "ui/form.h"

#include <charconv>

namespace pelmora {

namespace {
// Lookup by string_view works because the maps use std::less<>, so a read builds no std::string.
template <typename Map, typename Value>
Value find_or(const Map& map, std::string_view name, Value fallback) {
  auto it = map.find(name);
  return it == map.end() ? fallback : it->second;
}

// Stores the value; true when it differed from what was there.
template <typename Map, typename Value>
bool store(Map& map, std::string_view name, Value value) {
  auto it = map.find(name);
  if (it != map.end()) {
    if (it->second == value) return false;
    it->second = std::move(value);
    return true;
  }
  // A new name always counts as a change, even with an empty text or false.
  map.emplace(std::string(name), std::move(value));
  return true;
}

template <typename Map>
std::vector<std::string> keys_of(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.push_back(entry.first);
  return names;
}
}  // namespace

std::string Form::text(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find_or(texts_, name, std::string());
}

void Form::set_text(std::string_view name, std::string text) {
  bool changed;
  {
    std::lock_guard lock(mutex_);
    changed = store(texts_, name, std::move(text));
  }
  // notify() takes the same mutex, so calling it inside the block above would deadlock.
  if (changed) notify(std::string(name), Field::Text);
}

bool Form::checked(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find_or(checks_, name, false);
}

void Form::set_checked(std::string_view name, bool checked) {
  bool changed;
  {
    std::lock_guard lock(mutex_);
    changed = store(checks_, name, checked);
  }
  if (changed) notify(std::string(name), Field::Checked);
}

std::string Form::picture(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find_or(pictures_, name, std::string());
}

void Form::set_picture(std::string_view name, std::string bytes) {
  bool changed;
  {
    std::lock_guard lock(mutex_);
    changed = store(pictures_, name, std::move(bytes));
  }
  if (changed) notify(std::string(name), Field::Picture);
}

int Form::selected_page(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return find_or(pages_, name, 0);
}

void Form::set_selected_page(std::string_view name, int page) {
  bool changed;
  {
    std::lock_guard lock(mutex_);
    changed = store(pages_, name, page);
  }
  if (changed) notify(std::string(name), Field::Page);
}

int Form::number(std::string_view name, int fallback) const {
  std::string content = text(name);
  // from_chars accepts no leading blanks, so spaces and tabs are skipped first.
  std::size_t begin = content.find_first_not_of(" \t");
  if (begin == std::string::npos) return fallback;
  int value = 0;
  const char* first = content.data() + begin;
  auto [end, error] = std::from_chars(first, content.data() + content.size(), value);
  // Text after the digits is ignored, so " 12px" gives 12; "abc", blanks only, a leading '+' or a
  // number beyond int range all give fallback.
  if (error != std::errc() || end == first) return fallback;
  return value;
}

std::vector<std::string> Form::text_names() const {
  std::lock_guard lock(mutex_);
  return keys_of(texts_);
}

std::vector<std::string> Form::check_names() const {
  std::lock_guard lock(mutex_);
  return keys_of(checks_);
}

void Form::set_observer(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Form::notify(const std::string& name, Field field) const {
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    // A copy, so set_observer() may run while the call is in progress.
    observer = observer_;
  }
  if (observer) observer(name, field);
}

}  // namespace pelmora
