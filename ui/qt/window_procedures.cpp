#include "ui/qt/window_procedures.h"

#include "app/window_commands.h"
#include "emby/upload_avatars.h"

namespace pelmora {

WindowProcedures core_procedures() {
  WindowProcedures procedures;
  procedures.refresh_danmaku = [](AppContext& ctx, Platform& platform) {
    start_danmaku_refresh(ctx, platform);
  };
  procedures.upload_avatars = [](AppContext& ctx) {
    // Shows "正在上传中..." itself when an upload is still running.
    start_avatar_upload(upload_options_from(ctx.form, avatar_dir(ctx)), ctx.status_line);
  };
  return procedures;
}

}  // namespace pelmora
