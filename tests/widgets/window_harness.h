// A main window over a fresh run directory, with a recording platform, no
// tray and an exit that only counts, for the window tests.
#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "tests/support/fake_platform.h"
#include "widgets/main_window.h"
#include "widgets/tray_icon.h"

namespace pelmora::test {

struct WindowHarness {
  explicit WindowHarness(const std::string& run_directory, MainWindowOptions options = {})
      : ctx(run_directory) {
    options.tray_disabled = true;
    options.end_process = [this] { ++ended; };
    window = std::make_unique<MainWindow>(ctx, platform, tray, std::move(options));
  }

  template <typename W = QWidget>
  W* find(const char* name) const {
    return window->findChild<W*>(QString::fromUtf8(name));
  }

  void click(const char* button) const {
    if (auto* b = find<QAbstractButton>(button))
      b->click();
  }

  AppContext ctx;
  FakePlatform platform;
  TrayIcon tray;
  int ended = 0;
  std::unique_ptr<MainWindow> window;  // destroyed first
};

}  // namespace pelmora::test
