// The core procedures the window starts, gathered as functions so that the
// window can be built and tested without the network. Each is called on the
// UI thread and returns at once; long work runs on threads of its own. An
// empty function is a procedure this build does not have: its button shows
// kNotReadyStatus on the status line.
#pragma once

#include <functional>
#include <string>

#include "app/app_context.h"
#include "ui/platform.h"

namespace pelmora {

struct WindowProcedures {
  // 按钮_下载 / 按钮_下载2.
  std::function<void(AppContext&, const std::string& link, bool switch_to_list)>
      start_add_from_link;
  // 按钮_解析: shows the video of 编辑框_解析链接 in the info panel.
  std::function<void(AppContext&)> parse_link;
  // The list menu's "重新下载" on a row.
  std::function<void(AppContext&, int row)> requeue_row;
  // 按钮_刷新弹幕 (asks for its folder through the platform).
  std::function<void(AppContext&, Platform&)> refresh_danmaku;
  // 按钮_上传头像.
  std::function<void(AppContext&)> upload_avatars;
  // Every 1000 ms on the UI thread: the clipboard monitor's step.
  std::function<void(AppContext&, Platform&)> clipboard_tick;
  // Once at the end of start-up: starts the dispatcher's thread, which then
  // runs for the rest of the process.
  std::function<void(AppContext&)> start_dispatcher;
};

class Dispatcher;

// The procedures of the core. The dispatcher (process-wide, created after the
// AppContext with its download engine and never destroyed while the program
// runs) gives the tick thread and the clipboard monitor; without one (tests,
// screenshots) nothing ticks.
WindowProcedures core_procedures(Dispatcher* dispatcher);

}  // namespace pelmora
