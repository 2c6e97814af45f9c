/*
 * Bundles the window's actions into one WindowProcedures value. Each callback takes the AppContext
 * the window passes in and forwards to the app, service, download or Emby procedure. The two
 * dispatcher callbacks are filled only when a dispatcher is given; otherwise they keep their
 * default-constructed state.
 */
#include "ui/qt/window_procedures.h"

#include "app/window_commands.h"
#include "download/dispatcher.h"
#include "download/download_engine.h"
#include "emby/upload_avatars.h"
#include "service/add_commands.h"
#include "service/parse_and_show.h"

namespace pelmora {

WindowProcedures core_procedures(Dispatcher* dispatcher) {
  WindowProcedures procedures;
  procedures.start_add_from_link = [](AppContext& ctx, const std::string& link,
                                      bool switch_to_list) {
    start_add_from_link(ctx, link, switch_to_list);
  };
  procedures.parse_link = [](AppContext& ctx) { start_parse_and_show(ctx, kParseSourceLinkBox); };
  procedures.requeue_row = [](AppContext& ctx, int row) { requeue_task(ctx, row); };
  procedures.refresh_danmaku = [](AppContext& ctx, Platform& platform) {
    start_danmaku_refresh(ctx, platform);
  };
  procedures.upload_avatars = [](AppContext& ctx) {
    // Shows "正在上传中..." itself when an upload is still running.
    start_avatar_upload(upload_options_from(ctx.form, avatar_dir(ctx)), ctx.status_line);
  };
  // The dispatcher is captured as a plain pointer and not owned, so it must outlive every copy of
  // the returned procedures.
  if (dispatcher != nullptr) {
    procedures.clipboard_tick = [dispatcher](AppContext& ctx, Platform& platform) {
      // clipboard_parse is handed a callback that reads the platform's clipboard, not the text
      // itself; its `read` and `start` results then go to the dispatcher's step.
      ClipboardParse parse =
          clipboard_parse(ctx, [&platform] { return platform.clipboard_text(); });
      dispatcher->clipboard_step(parse.read, parse.start);
    };
    procedures.start_dispatcher = [dispatcher](AppContext&) { dispatcher->start(); };
  }
  return procedures;
}

}  // namespace pelmora
