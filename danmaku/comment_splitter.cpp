#include "danmaku/comment_splitter.h"

#include <cstring>

namespace pelmora {

namespace {

// Elements are gathered at these depths: the top level, and inside the
// top-level element (the comment file's <i>).
constexpr int kDeepestGathered = 1;

bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool is_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

}  // namespace

void CommentSplitter::feed(std::string_view bytes) {
  if (stopped_ || bytes.empty())
    return;
  if (pending_.empty()) {
    // Nothing waits: the fed bytes are scanned where they are.
    buf_ = bytes;
    pos_ = 0;
    capture_start_ = 0;
    rescan_at_size_ = 0;
  } else {
    pending_.append(bytes);
    buf_ = pending_;
    if (pending_.size() < rescan_at_size_)
      return;
  }
  scan();
}

void CommentSplitter::scan() {
  rescan_at_size_ = 0;
  while (pos_ < buf_.size()) {
    // One element usually follows the last without a byte between them.
    std::size_t at = pos_;
    if (buf_[at] != '<') {
      const void* found = std::memchr(buf_.data() + pos_, '<', buf_.size() - pos_);
      if (found == nullptr) {
        pos_ = buf_.size();
        break;
      }
      at = static_cast<std::size_t>(static_cast<const char*>(found) - buf_.data());
    }
    std::size_t next = at;
    const Step step = scan_markup(at, next);
    if (step == Step::kNeedMore) {
      pos_ = at;
      rescan_at_size_ = buf_.size() + (buf_.size() - at) + 1;
      break;
    }
    if (step == Step::kStop) {
      stopped_ = true;
      capturing_ = false;
      pos_ = buf_.size();
      break;
    }
    pos_ = next;
  }
  // Keep only what is still needed: an open element, or cut-off markup.
  const std::size_t keep_from = capturing_ ? capture_start_ : pos_;
  if (buf_.data() == pending_.data()) {
    if (keep_from > 0)
      pending_.erase(0, keep_from);
  } else {
    pending_.assign(buf_.substr(keep_from));
  }
  buf_ = pending_;
  pos_ -= keep_from;
  if (capturing_)
    capture_start_ = 0;
  if (rescan_at_size_ > keep_from)
    rescan_at_size_ -= keep_from;
}

void CommentSplitter::finish() {
  // Bytes held back for a longer piece are scanned now: no more will come.
  if (!stopped_ && pos_ < pending_.size()) {
    buf_ = pending_;
    scan();
  }
  if (capturing_ && !stopped_)
    on_element_(buf_.substr(capture_start_));
  capturing_ = false;
  pending_.clear();
  buf_ = {};
  pos_ = 0;
}

CommentSplitter::Step CommentSplitter::scan_markup(std::size_t at, std::size_t& next) {
  const std::string_view rest = buf_.substr(at);
  const auto skip_to = [&](std::string_view end_mark, std::size_t from) {
    const std::size_t end = rest.find(end_mark, from);
    if (end == std::string_view::npos)
      return Step::kNeedMore;
    next = at + end + end_mark.size();
    return Step::kDone;
  };
  if (rest.size() < 2)
    return Step::kNeedMore;
  if (!capturing_ && depth_ <= kDeepestGathered) {
    // Almost every element is <d p="...">text</d>; its bounds take two
    // searches. It is handed on as the general scan below would hand it.
    constexpr std::string_view kStart = "<d p=\"";
    constexpr std::string_view kEnd = "</d>";
    if (rest.starts_with(kStart)) {
      if (take_plain_) {
        if (const std::size_t taken = take_plain_(rest); taken != 0) {
          next = at + taken;
          return Step::kDone;
        }
      }
      const std::size_t quote = rest.find('"', kStart.size());
      if (quote != std::string_view::npos && quote + 1 < rest.size() && rest[quote + 1] == '>') {
        const std::size_t end = rest.find('<', quote + 2);
        if (end != std::string_view::npos && rest.substr(end).starts_with(kEnd)) {
          next = at + end + kEnd.size();
          on_element_(rest.substr(0, end + kEnd.size()));
          return Step::kDone;
        }
      }
    }
  }
  if (rest[1] == '!') {
    if (rest.size() < 4)
      return Step::kNeedMore;
    if (rest.starts_with("<!--"))
      return skip_to("-->", 4);
    if (rest.size() < 9)
      return Step::kNeedMore;
    if (rest.starts_with("<![CDATA["))
      return skip_to("]]>", 9);
    // A declaration such as <!DOCTYPE ...>, with its internal subset.
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = 2; i < rest.size(); ++i) {
      const char c = rest[i];
      if (quote != 0) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        next = at + i + 1;
        return Step::kDone;
      }
    }
    return Step::kNeedMore;
  }
  if (rest[1] == '?')
    return skip_to("?>", 2);

  const bool end_tag = rest[1] == '/';
  const std::size_t name_start = end_tag ? 2 : 1;
  if (rest.size() <= name_start)
    return Step::kNeedMore;
  if (!is_name_start(static_cast<unsigned char>(rest[name_start])))
    return Step::kStop;
  std::size_t name_end = name_start;
  while (name_end < rest.size() && !is_name_end(rest[name_end])) ++name_end;
  // The tag runs to the first '>' outside a quoted value.
  // A quoted value is skipped with one search for its closing quote.
  std::size_t close = name_end;
  for (;;) {
    close = rest.find_first_of("\"'>", close);
    if (close == std::string_view::npos)
      return Step::kNeedMore;
    if (rest[close] == '>')
      break;
    const std::size_t value_end = rest.find(rest[close], close + 1);
    if (value_end == std::string_view::npos)
      return Step::kNeedMore;
    close = value_end + 1;
  }
  next = at + close + 1;
  const std::string_view name = rest.substr(name_start, name_end - name_start);

  if (end_tag) {
    if (depth_ == 0)
      return Step::kStop;
    --depth_;
    if (capturing_ && depth_ == capture_depth_) {
      capturing_ = false;
      on_element_(buf_.substr(capture_start_, next - capture_start_));
    }
    return Step::kDone;
  }
  const bool self_closing = rest[close - 1] == '/';
  if (!capturing_ && depth_ <= kDeepestGathered && name == "d") {
    if (self_closing) {
      on_element_(rest.substr(0, close + 1));
      return Step::kDone;
    }
    capturing_ = true;
    capture_start_ = at;
    capture_depth_ = depth_;
  }
  if (!self_closing)
    ++depth_;
  return Step::kDone;
}

}  // namespace pelmora
