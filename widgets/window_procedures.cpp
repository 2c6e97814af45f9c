/*
 * Fills WindowProcedures with lambdas that forward to the core start functions. Clipboard polling
 * and dispatcher start-up are filled only when a dispatcher is given.
 */
#include "widgets/window_procedures.h"

#include <memory>

#include "app/add_commands.h"
#include "app/clipboard_monitor.h"
#include "app/parse_and_show.h"
#include "app/window_commands.h"
#include "download/dispatcher.h"
#include "download/download_engine.h"
#include "emby/upload_avatars.h"

namespace pelmora {

WindowProcedures core_procedures(Dispatcher* dispatcher) {
  WindowProcedures procedures;
  procedures.start_add_from_link = [](AppContext& ctx, const std::string& link,
                                      bool switch_to_list) {
    start_add_from_link(ctx, link, switch_to_list);
  };
  procedures.parse_link = [](AppContext& ctx) { start_parse_and_show(ctx, kParseSourceLinkBox); };
  procedures.requeue_row = [](AppContext& ctx, int row) { requeue_task(task_board(ctx), row); };
  procedures.refresh_danmaku = [](AppContext& ctx, Platform& platform) {
    start_danmaku_refresh(ctx, platform);
  };
  procedures.upload_avatars = [](AppContext& ctx) {
    // Shows "正在上传中..." itself when an upload is still running.
    start_avatar_upload(ctx);
  };
  // Without a dispatcher, clipboard_tick and start_dispatcher stay empty functions.
  if (dispatcher != nullptr) {
    // The monitor remembers the last clipboard text from tick to tick.
    auto monitor = std::make_shared<ClipboardMonitor>();
    procedures.clipboard_tick = [monitor](AppContext& ctx, Platform& platform) {
      ClipboardParse parse =
          clipboard_parse(ctx, [&platform] { return platform.clipboard_text(); });
      monitor->step(ctx.settings, parse.read, parse.start);
    };
    // The dispatcher is captured as a raw pointer, so it must outlive these procedures.
    procedures.start_dispatcher = [dispatcher](AppContext&) { dispatcher->start(); };
  }
  return procedures;
}

}  // namespace pelmora
