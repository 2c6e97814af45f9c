// Turns the comment XML of one video part into the bytes of an ASS subtitle:
// noise comments dropped, the rest in time order, scrolling comments moving
// right to left on rows, top and bottom comments stacked on fixed rows.
// A pure function of its inputs; any thread may call it. Never fails: an XML
// without usable comments gives the script header alone.
#pragma once

#include <string>
#include <string_view>

#include "danmaku/danmaku_settings.h"
#include "web/encoding.h"

namespace pelmora {

// The XML is parsed in place: move it in when it is not needed afterwards
// (write the .xml file first), which saves a copy of the whole file.
// Result: UTF-8 bytes, CR LF line ends, no byte-order mark, no line end after
// the last line.
Bytes danmaku_to_ass(Bytes xml, std::string_view cid, std::string_view bvid,
                     const DanmakuSettings& settings);

// Time text of a subtitle event: h:mm:ss.cc, the hour with as many digits as
// it needs (no wrap at a day). `seconds` >= 0; `centiseconds` is two digits.
std::string ass_time_text(long long seconds, std::string_view centiseconds);

}  // namespace pelmora
