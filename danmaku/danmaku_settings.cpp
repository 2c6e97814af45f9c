/*
 * Turns the user's danmaku preferences and the service hosts into the settings one conversion
 * reads, splitting the blocked-words box into words.
 */
#include "danmaku/danmaku_settings.h"

namespace pelmora {

std::vector<std::string> split_blocked_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Separators are single bytes, so "a,,b" or a CR LF pair yields an empty piece, skipped below.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",\r\n", start);
    if (end == std::string_view::npos)
      end = text.size();
    if (end > start)
      words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

DanmakuSettings danmaku_settings_from(const DanmakuPreferences& preferences,
                                      const ServiceHosts& hosts) {
  DanmakuSettings settings;
  settings.scroll_size = preferences.scroll_size;
  settings.fixed_size = preferences.fixed_size;
  // An empty style keeps the struct's default style line.
  if (!preferences.style_line.empty())
    settings.style_line = preferences.style_line;
  settings.blocked_words = split_blocked_words(preferences.blocked_words);
  settings.video_page_origin = service_origin(hosts.video_page_host);
  settings.comment_origin = service_origin(hosts.comment_host);
  return settings;
}

}  // namespace pelmora
