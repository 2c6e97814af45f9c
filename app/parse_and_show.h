// The parse tab: shows one video's details in the info panel without adding
// it. parse_and_show takes the text of its source (1: "编辑框_解析链接",
// 2: the clipboard text the monitor saw), looks the first BV id in it up and
// writes every control of the panel; a text without an id shows "解析失败"
// on the status line and touches nothing.
//
// parse_and_show blocks on the network: it runs on a worker thread, which
// start_parse_and_show starts. The panel lives in the thread-safe Form, so
// the window sees the writes through its form observer. Never throws.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/clipboard_monitor.h"

namespace pelmora {

inline constexpr int kParseSourceLinkBox = 1;
// kParseSourceClipboard (2) lives with the clipboard monitor.

inline constexpr std::string_view kParseFailed = "解析失败";

// The panel's controls in the order parse_and_show fills them.
enum class PanelField { kText, kCaption, kPicture };
struct PanelControl {
  const char* name;
  PanelField field;
};
extern const std::array<PanelControl, 21> kParsePanelControls;

struct ParseOutcome {
  bool found_id = false;     // false: "解析失败", the panel is untouched
  std::string bvid;          // the id looked up
  std::string lookup_error;  // the lookup's error; the panel then holds empty values
};

// "https://" + api host + "/x/v1/dm/list.so?oid=" + cid: shown only, never fetched.
std::string danmaku_list_address(std::string_view cid, const ServiceHosts& hosts);

// Source 1 reads "编辑框_解析链接" now; source 2 uses `clipboard_text`.
ParseOutcome parse_and_show(AppContext& ctx, int source, std::string_view clipboard_text = {});
// The same for a given text, whatever its source.
ParseOutcome show_video_details(AppContext& ctx, std::string_view text);

// "按钮_解析" and the clipboard monitor: parse_and_show on a thread of its
// own (a job of the context's runner); false when it could not start.
bool start_parse_and_show(AppContext& ctx, int source, std::string clipboard_text = {});

// The two functions the clipboard monitor needs (ClipboardMonitor::step or
// the window's clipboard tick), on the UI thread: `read` reads the clipboard
// through `read_clipboard` and remembers the text, `start` hands that text to
// start_parse_and_show with source 2.
struct ClipboardParse {
  ClipboardMonitor::ReadClipboard read;
  ClipboardMonitor::StartParse start;
};
ClipboardParse clipboard_parse(AppContext& ctx, ClipboardMonitor::ReadClipboard read_clipboard);

}  // namespace pelmora
