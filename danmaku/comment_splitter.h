// Finds the comment elements (<d>) of a comment XML file as its bytes arrive,
// so that a file of any size is converted without holding it whole: each
// complete <d> element at the top level or one level down (where the comment
// file keeps them, inside <i>) is handed on as its own bytes, nested content
// and all. The element's own reading (attributes, entities, text) is left to
// the XML parser, which sees exactly the bytes it would see in the whole
// document.
//
// It knows only what is needed to find element boundaries: start and end
// tags with quoted attribute values, comments, CDATA sections, processing
// instructions and declarations. Markup it cannot read ends the scan, as a
// parse error ends a parse: what came before it stands. One owner thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

class CommentSplitter {
 public:
  // Called with each complete element's bytes; the view is valid for the call.
  using OnElement = std::function<void(std::string_view element)>;

  // Tried first where an element of the common shape may start ("<d p=\""
  // where elements are gathered): the bytes it took as one whole element, or
  // 0 to have the element found and handed on as any other. It sees the
  // element and everything after it; the view is valid for the call.
  using TakePlain = std::function<std::size_t(std::string_view rest)>;

  explicit CommentSplitter(OnElement on_element, TakePlain take_plain = {})
      : on_element_(std::move(on_element)), take_plain_(std::move(take_plain)) {}

  // More bytes of the file, split anywhere.
  void feed(std::string_view bytes);
  // The end of the file: an element still open is handed on as far as it
  // goes (a file cut off in its last comment keeps what arrived).
  void finish();

  // The scan met markup it cannot read; later bytes are ignored.
  bool stopped() const { return stopped_; }

 private:
  enum class Step { kDone, kNeedMore, kStop };
  // Scans buf_ from pos_ on, then keeps what is still needed in pending_.
  void scan();
  Step scan_markup(std::size_t at, std::size_t& next);

  OnElement on_element_;
  TakePlain take_plain_;
  std::string pending_;   // bytes from the oldest still needed on
  std::string_view buf_;  // what is scanned: pending_, or a fed view when nothing pends
  std::size_t pos_ = 0;   // next byte of buf_ to scan
  // Markup cut off at the end waits until the bytes after it have doubled,
  // so a very long comment or tag is not scanned again for every piece.
  std::size_t rescan_at_size_ = 0;
  int depth_ = 0;  // elements open at pos_
  // An element being gathered: its start in buf_ and the depth it opened at.
  bool capturing_ = false;
  std::size_t capture_start_ = 0;
  int capture_depth_ = 0;
  bool stopped_ = false;
};

}  // namespace pelmora
