// The add procedure of one video as the program runs it: its options taken
// from the form and the process-wide objects when it starts, its rows
// appended to the download list with their tasks queued, its messages on the
// status line. Any worker thread; several may run at once. Never throws.
#pragma once

#include <string_view>

#include "app/app_context.h"
#include "library/add_video.h"

namespace pelmora {

// The hosts, session, folders, grouping, danmaku and genre settings of now.
AddVideoOptions add_video_options(AppContext& ctx);

// Rows go to the context's download list and task queue, messages to its
// status line.
class ListRowSink : public AddVideoSink {
 public:
  explicit ListRowSink(AppContext& ctx) : ctx_(ctx) {}
  int add_part_row(const PartRowRequest& request) override;
  void show_status(std::string_view message) override;

 private:
  AppContext& ctx_;
};

AddVideoResult add_video_to_list(AppContext& ctx, std::string_view bvid);

}  // namespace pelmora
