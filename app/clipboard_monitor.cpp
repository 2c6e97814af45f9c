/*
 * Reads the clipboard through a caller-supplied reader and remembers the last text seen, so one
 * copy triggers only once. When a new text holds a BV id, the id goes into both link fields of the
 * live settings and the caller is asked to start a parse.
 */
#include "app/clipboard_monitor.h"

#include "web/pattern_matcher.h"
#include "web/text_measure.h"

namespace pelmora {

namespace {

constexpr const char* kBvidPattern = "BV[0-9a-zA-Z]{10}";
constexpr int kBvidLength = 12;

}  // namespace

bool ClipboardMonitor::step(LiveSettings& settings, const ReadClipboard& read_clipboard,
                            const StartParse& start_parse) {
  if (!settings.get().window.watch_clipboard || !read_clipboard)
    return false;
  std::string text = read_clipboard();
  if (text == last_clipboard_text_)
    return false;
  // The text is kept even when it holds no id, so the same copy is not searched again.
  last_clipboard_text_ = std::move(text);
  PatternMatcher matcher;
  if (!matcher.search(kBvidPattern, last_clipboard_text_) || matcher.match_count() == 0)
    return false;
  const std::string bvid = matcher.match_text(1);
  if (character_count(bvid) != kBvidLength)
    return false;
  settings.update([&](Settings& held) {
    held.window.parse_link = bvid;
    held.window.parse_link2 = bvid;
  });
  if (start_parse)
    start_parse(kParseSourceClipboard);
  return true;
}

}  // namespace pelmora
