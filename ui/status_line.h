// The one-line status display, shown as the main window's title: "Pelmora"
// alone, or "Pelmora - " followed by the latest message. No history, no
// timeout: a message stays until the next show_status.
//
// Any thread may call it; the lock is innermost. The observer runs after a
// change, outside the lock, on the thread that made the change. Calls from
// different threads may arrive in any order, so a view reads status_title()
// on its own thread instead of trusting the order of the calls.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view kProgramTitle = "Pelmora";

// The title for a message: kProgramTitle when it is empty.
std::string status_title_for(std::string_view message);

class StatusLine {
 public:
  using Observer = std::function<void()>;

  // Never fails; an empty message shows the bare title.
  void show_status(std::string_view message);
  std::string status_title() const;
  // Called only when the title really changed.
  void set_observer(Observer observer);

 private:
  mutable std::mutex mutex_;
  std::string title_{kProgramTitle};
  Observer observer_;
};

}  // namespace pelmora
