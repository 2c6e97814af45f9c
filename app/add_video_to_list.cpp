/*
 * Builds the options of a video add from the context's settings and shared objects. ListRowSink
 * routes the procedure's rows into the task board and its messages to the status line.
 */
#include "app/add_video_to_list.h"

#include "danmaku/danmaku_settings.h"
#include "download/task_board.h"

namespace pelmora {

AddVideoOptions add_video_options(AppContext& ctx) {
  AddVideoOptions options;
  options.hosts = ctx.hosts;
  options.session = current_session(ctx);
  options.avatar_dir = avatar_dir(ctx);
  // One snapshot of the settings, so all the fields below come from the same moment.
  const Settings settings = ctx.settings.get();
  options.save_path = settings.download.save_path;
  options.download_root = download_root(ctx);
  options.group_by_type = settings.library.group_by_type;
  options.group_by_creator = settings.library.group_by_creator;
  options.danmaku = danmaku_settings_from(settings.danmaku, ctx.hosts);
  // all_facts_as_genres chooses kAllFacts; otherwise only the partition and tags become genres.
  options.genres =
      settings.library.all_facts_as_genres ? NfoGenres::kAllFacts : NfoGenres::kPartitionAndTags;
  // Points at the context's shared cover store, which lives as long as the context.
  options.covers = &ctx.covers;
  return options;
}

int ListRowSink::add_part_row(const PartRowRequest& request) {
  // The row's task goes onto the context's task board together with the row, and queue_row's
  // result is returned as is.
  return queue_row(task_board(ctx_), {request.title, request.part_name, request.quality},
                   request.task_for_row);
}

void ListRowSink::show_status(std::string_view message) {
  ctx_.status_line.show_status(message);
}

AddVideoResult add_video_to_list(AppContext& ctx, std::string_view bvid) {
  ListRowSink sink(ctx);
  return add_video(bvid, add_video_options(ctx), sink);
}

}  // namespace pelmora
