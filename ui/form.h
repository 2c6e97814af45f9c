// The window's controls as a plain model, keyed by control name: texts of
// edit boxes and labels, check states, pictures (image bytes), selected pages.
// Any thread may read or write; the form's own lock is innermost (never held
// while calling out, except the observer, which must not call back into it).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class Form {
 public:
  enum class Field { Text, Checked, Picture, Page };
  // Called after a change, with the control name and what changed.
  using Observer = std::function<void(const std::string& name, Field field)>;

  std::string text(std::string_view name) const;
  void set_text(std::string_view name, std::string text);
  bool checked(std::string_view name) const;
  void set_checked(std::string_view name, bool checked);
  std::string picture(std::string_view name) const;
  void set_picture(std::string_view name, std::string bytes);
  int selected_page(std::string_view name) const;
  void set_selected_page(std::string_view name, int page);

  // Integer content of an edit box; `fallback` when it holds no number.
  int number(std::string_view name, int fallback = 0) const;

  // Names of every edit box / check box that has a value, in name order.
  std::vector<std::string> text_names() const;
  std::vector<std::string> check_names() const;

  void set_observer(Observer observer);

 private:
  void notify(const std::string& name, Field field) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, bool, std::less<>> checks_;
  std::map<std::string, std::string, std::less<>> pictures_;
  std::map<std::string, int, std::less<>> pages_;
  Observer observer_;
};

}  // namespace pelmora
