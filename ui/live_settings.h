// The settings a running program works with: one value that the window (or
// the command line, once at start) changes and every procedure reads a copy
// of, so a change takes effect at the next read (the dispatcher reads the
// download part at each tick). Any thread; the lock is innermost and the
// observer is called after it is released, on the changing thread.
#pragma once

#include <functional>
#include <mutex>

#include "ui/settings.h"

namespace pelmora {

class LiveSettings {
 public:
  using Observer = std::function<void(const Settings&)>;

  LiveSettings() : settings_(default_settings()) {}

  Settings get() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  DownloadSettings download() const {
    std::lock_guard lock(mutex_);
    return settings_.download;
  }
  void set(Settings settings) {
    update([&](Settings& held) { held = std::move(settings); });
  }
  // Changes the held value in place under the lock; `change` must not call
  // back into this object.
  void update(const std::function<void(Settings&)>& change) {
    Settings now;
    Observer observer;
    {
      std::lock_guard lock(mutex_);
      change(settings_);
      now = settings_;
      observer = observer_;
    }
    if (observer)
      observer(now);
  }
  // Called after each change with the new value; must not call set or update.
  void set_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
  }

 private:
  mutable std::mutex mutex_;
  Settings settings_;
  Observer observer_;
};

}  // namespace pelmora
