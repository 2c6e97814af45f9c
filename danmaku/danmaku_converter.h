// Turns the comment XML of one video part into the bytes of an ASS subtitle:
// noise comments dropped, the rest in time order, scrolling comments moving
// right to left on rows, top and bottom comments stacked on fixed rows.
// A pure function of its inputs; any thread may call it. Never fails: an XML
// without usable comments gives the script header alone.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "danmaku/danmaku_settings.h"
#include "web/encoding.h"

namespace pelmora {

// The conversion as the file's bytes arrive: feed the XML in pieces of any
// size, then finish once. Only the comments that pass the filter are kept
// (their texts copied out), so neither the whole XML nor a tree of it is
// held. One owner thread.
class DanmakuConverter {
 public:
  // `size_hint`: the XML's size when known (room for the comments it can
  // hold is reserved up front; untouched room costs nothing); 0 when unknown.
  DanmakuConverter(std::string_view cid, std::string_view bvid, const DanmakuSettings& settings,
                   std::size_t size_hint = 0);
  ~DanmakuConverter();
  DanmakuConverter(const DanmakuConverter&) = delete;
  DanmakuConverter& operator=(const DanmakuConverter&) = delete;

  void feed(std::string_view xml);
  // The whole file at once: the comment texts are used where they lie, so
  // `xml` must outlive finish(). Nothing may be fed before or after it.
  void feed_whole(std::string_view xml);

  // Hands the subtitle on in pieces of about 128 KiB, in order; false as soon
  // as a write gives false.
  using Write = std::function<bool(std::string_view piece)>;
  bool finish(const Write& write);
  // The whole subtitle at once.
  Bytes finish();

 private:
  struct State;
  bool emit(Bytes& out, const Write* write);
  std::unique_ptr<State> state_;
};

// Result: UTF-8 bytes, CR LF line ends, no byte-order mark, no line end after
// the last line. The comment texts are used where they lie in `xml`, whose
// memory lasts until the output is made.
Bytes danmaku_to_ass(Bytes xml, std::string_view cid, std::string_view bvid,
                     const DanmakuSettings& settings);

// Time text of a subtitle event: h:mm:ss.cc, the hour with as many digits as
// it needs (no wrap at a day). `seconds` >= 0; `centiseconds` is two digits.
std::string ass_time_text(long long seconds, std::string_view centiseconds);

}  // namespace pelmora
