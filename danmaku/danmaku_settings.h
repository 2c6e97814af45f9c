// What one danmaku conversion reads from the settings, taken at its start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/service_hosts.h"
#include "ui/form_defaults.h"
#include "ui/settings.h"

namespace pelmora {

// The pieces of a blocked-words box between commas (line breaks separate too);
// empty pieces are left out.
std::vector<std::string> split_blocked_words(std::string_view text);

struct DanmakuSettings {
  int scroll_size = 25;
  int fixed_size = 18;
  // One ASS style line; "大小参数" in it stands for the font size.
  std::string style_line = std::string(kDefaultDanmakuStyle);
  // Whole texts of scrolling comments that are left out (case-sensitive).
  std::vector<std::string> blocked_words = split_blocked_words(kDefaultBlockedWords);
  std::string video_page_origin = service_origin(ServiceHosts{}.video_page_host);
  std::string comment_origin = service_origin(ServiceHosts{}.comment_host);
};

// Sizes, style line and blocked words from the settings (an empty style
// gives the default style), origins from the hosts.
DanmakuSettings danmaku_settings_from(const DanmakuPreferences& preferences,
                                      const ServiceHosts& hosts);

}  // namespace pelmora
