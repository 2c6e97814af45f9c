// Watches the clipboard for a new BV id while "选择框_监控剪辑版" is checked:
// a clipboard text that differs from the one seen last and holds an id puts
// the id into both link boxes and starts the parse tab with source 2.
//
// Call step() on the UI thread (the clipboard belongs to it), e.g. from the
// window's timer; the monitor keeps no lock. Headless there is no clipboard:
// a reader that gives "" never starts anything.
#pragma once

#include <functional>
#include <string>

#include "ui/live_settings.h"

namespace pelmora {

inline constexpr int kParseSourceClipboard = 2;

class ClipboardMonitor {
 public:
  using ReadClipboard = std::function<std::string()>;
  // Starts parse_and_show with this source on a thread of its own and returns at once.
  using StartParse = std::function<void(int source)>;

  // Reads the clipboard only when monitoring is on. True when an id was
  // handed to the parse tab.
  bool step(LiveSettings& settings, const ReadClipboard& read_clipboard,
            const StartParse& start_parse);
  const std::string& last_clipboard_text() const { return last_clipboard_text_; }

 private:
  std::string last_clipboard_text_;
};

}  // namespace pelmora
