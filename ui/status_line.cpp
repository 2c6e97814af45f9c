/*
 * Builds the window title from a message and keeps it under a mutex; show_status replaces the
 * title and calls the observer only when the text differs.
 */
#include "ui/status_line.h"

namespace pelmora {

std::string status_title_for(std::string_view message) {
  std::string title(kProgramTitle);
  if (!message.empty()) {
    title += " - ";
    title += message;
  }
  return title;
}

void StatusLine::show_status(std::string_view message) {
  std::string title = status_title_for(message);
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    if (title == title_)
      return;
    title_ = std::move(title);
    // The observer is copied under the lock and called after release, so an observer that calls
    // status_title() does not block on the same mutex.
    observer = observer_;
  }
  if (observer)
    observer();
}

std::string StatusLine::status_title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

void StatusLine::set_observer(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace pelmora
