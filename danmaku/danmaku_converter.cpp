#include "danmaku/danmaku_converter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "danmaku/comment_splitter.h"
#include "web/text_measure.h"

namespace pelmora {
namespace {

constexpr int kScriptWidth = 560;
constexpr int kBottomLine = 450;
constexpr int kTopCounterStart = 5;
constexpr int kBottomCounterStart = 3;
constexpr int kLongestScrollingText = 30;
constexpr int kMinFields = 8;
constexpr std::size_t kSmallestElement = 40;  // bytes of a <d> element with eight fields
constexpr std::string_view kSizePlaceholder = "大小参数";
// A text this long fits into a write piece with room to spare.
constexpr std::size_t kLongestWrittenText = std::size_t{64} << 10;

enum class Kind : std::uint8_t { Scroll, Bottom, Top };

// Everything a line needs is taken out while the XML is read in document
// order; the text is copied into the converter's arena, so the XML itself
// need not stay.
struct Comment {
  float time = 0;           // sort key, single precision as the format's readers use
  std::uint32_t index = 0;  // document order, for equal times
  const char* text = nullptr;
  std::uint32_t text_size = 0;
  int width = 0;          // GBK width of the text as decoded
  long long seconds = 0;  // whole seconds of the time field
  std::uint32_t colour = 0;
  std::array<char, 2> centiseconds{'0', '0'};
  Kind kind = Kind::Scroll;

  std::string_view text_view() const { return {text, text_size}; }
};

// Scrolling modes share the filter and the movement; 7 (positioned), 8 (code)
// and 9 (special) are not plain comments and are left out, as is anything unknown.
std::optional<Kind> kind_of_mode(std::string_view mode) {
  if (mode == "1" || mode == "2" || mode == "3" || mode == "6")
    return Kind::Scroll;
  if (mode == "4")
    return Kind::Bottom;
  if (mode == "5")
    return Kind::Top;
  return std::nullopt;
}

// GBK width (1 per ASCII character, 2 per other) of valid UTF-8; -1 when the
// text is not valid UTF-8. One pass, as every comment text goes through it.
int utf8_width(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  int width = 0;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      ++width;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return -1;
    }
    if (end - p <= extra)
      return -1;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return -1;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return -1;
    }
    p += extra + 1;
    width += 2;
  }
  return width;
}

// Byte length of the character at `pos` of valid UTF-8; CR LF counts as one.
std::size_t character_length(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
    return 2;
  if (c < 0x80)
    return 1;
  if (c < 0xE0)
    return 2;
  if (c < 0xF0)
    return 3;
  return 4;
}

// True when every character equals the first; the empty text counts too.
bool is_single_character_run(std::string_view text) {
  if (text.empty())
    return true;
  const std::string_view first = text.substr(0, character_length(text, 0));
  for (std::size_t pos = first.size(); pos < text.size(); pos += first.size()) {
    if (text.compare(pos, first.size(), first) != 0)
      return false;
  }
  return true;
}

std::string_view integer_part(std::string_view field) {
  return field.substr(0, std::min(field.find('.'), field.size()));
}

// Digits before the point; kept between 0 and a bound far beyond any video
// so that the arithmetic after it cannot overflow.
long long whole_seconds(std::string_view time_field) {
  constexpr long long kMaxSeconds = 1'000'000'000'000;
  const std::string_view digits = integer_part(time_field);
  long long value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return std::clamp(value, 0LL, kMaxSeconds);
}

// The first two decimals, padded with zeros.
std::array<char, 2> centiseconds(std::string_view time_field) {
  std::array<char, 2> cc{'0', '0'};
  const std::size_t point = time_field.find('.');
  if (point == std::string_view::npos)
    return cc;
  for (std::size_t i = 0; i < 2 && point + 1 + i < time_field.size(); ++i) {
    const char c = time_field[point + 1 + i];
    if (c >= '0' && c <= '9')
      cc[i] = c;
  }
  return cc;
}

float sort_time(std::string_view time_field) {
  double value = 0;
  std::from_chars(time_field.data(), time_field.data() + time_field.size(), value);
  const auto time = static_cast<float>(value);
  return std::isfinite(time) ? time : 0.0f;
}

// A Dialogue line's frame (everything but its text) built in a stack buffer
// and appended at once: growing the output a character at a time costs more
// than the conversion itself. The longest frame, with 20-digit numbers
// everywhere, stays under 200 bytes.
class LineFrame {
 public:
  void put(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void put(char c) { *end_++ = c; }
  void number(long long value) { end_ = std::to_chars(end_, std::end(buffer_), value).ptr; }
  void two_digits(long long value) {
    *end_++ = static_cast<char>('0' + value / 10);
    *end_++ = static_cast<char>('0' + value % 10);
  }
  void time(long long seconds, std::string_view cc) {
    number(seconds / 3600);
    put(':');
    two_digits(seconds % 3600 / 60);
    put(':');
    two_digits(seconds % 60);
    put('.');
    put(cc);
  }
  // "BBGGRR": the colour's bytes in little-endian order as upper-case hex.
  void colour(std::uint32_t rgb) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 0; shift < 24; shift += 8) {
      const unsigned byte = (rgb >> shift) & 0xFF;
      *end_++ = kHex[byte >> 4];
      *end_++ = kHex[byte & 0x0F];
    }
  }
  void append_to(std::string& out) const {
    out.append(buffer_, static_cast<std::size_t>(end_ - buffer_));
  }

 private:
  char buffer_[320];
  char* end_ = buffer_;
};

std::uint32_t colour_value(std::string_view field) {
  long long value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return static_cast<std::uint32_t>(value);
}

// The text as shown: "." and "?" removed, line breaks as ASS line breaks.
// The XML reader turns written CR LF into LF, but a character reference
// (&#13;) still gives a CR, which would end the event line early.
void append_shown_text(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' || c == '?')
      continue;
    if (c == '\r' || c == '\n') {
      out += "\\N";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      out += c;
    }
  }
}

std::string replace_all(std::string text, std::string_view sought, std::string_view replacement) {
  for (std::size_t pos = text.find(sought); pos != std::string::npos;
       pos = text.find(sought, pos + replacement.size())) {
    text.replace(pos, sought.size(), replacement);
  }
  return text;
}

std::string script_header(std::string_view cid, std::string_view bvid,
                          const DanmakuSettings& settings) {
  const std::string fix_line =
      replace_all(replace_all(settings.style_line, "Style: R2L,", "Style: Fix,"), kSizePlaceholder,
                  std::to_string(settings.fixed_size));
  const std::string scroll_line =
      replace_all(settings.style_line, kSizePlaceholder, std::to_string(settings.scroll_size));
  std::string header;
  header += "[Script Info]\r\nTitle: ";
  header += settings.video_page_origin;
  header += "/video/,";
  header += settings.comment_origin;
  header += "/\r\nOriginal Script: [bid_";
  header += bvid;
  header += "],[cid_";
  header += cid;
  header +=
      "]$\r\nScriptType: v4.00+\r\nCollisions: Normal\r\nPlayResX: 560\r\nPlayResY: 420\r\n"
      "Timer: 10.0000\r\n\r\n[V4+ Styles]\r\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
      "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
      "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n";
  header += fix_line;
  header += "\r\n";
  header += scroll_line;
  header +=
      "\r\n\r\n[Events]\r\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
  return header;
}

// Stable storage for the comment texts: blocks that never move, so a text's
// address stays good while more are added.
class TextArena {
 public:
  // Blocks of a quarter of the file (the texts are a fraction of it), at
  // least 16 KiB and at most 256 KiB: a small file's conversion maps and
  // faults in no more memory than it uses.
  explicit TextArena(std::size_t xml_size)
      : block_bytes_(std::clamp(xml_size / 4, kSmallestBlock, kLargestBlock)) {}

  std::string_view keep(std::string_view text) {
    if (text.empty())
      return {};
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(block_bytes_, text.size()));
    }
    std::string& block = blocks_.back();
    const std::size_t at = block.size();
    block.append(text);
    return std::string_view(block).substr(at, text.size());
  }

 private:
  static constexpr std::size_t kSmallestBlock = std::size_t{16} << 10;
  static constexpr std::size_t kLargestBlock = std::size_t{256} << 10;
  std::size_t block_bytes_;
  std::deque<std::string> blocks_;
};

// Comments of one file that pass the filter, in document order, plus the
// number of comment elements read (dropped ones included).
class CommentReader {
 public:
  // `xml_size`: room is kept for the most comments so many bytes can hold
  // (pages never touched cost nothing); 0 when unknown.
  CommentReader(const DanmakuSettings& settings, std::size_t xml_size)
      : blocked_(settings.blocked_words.begin(), settings.blocked_words.end()), texts_(xml_size) {
    comments_.reserve(xml_size / kSmallestElement);
  }

  // The <d> elements at the top of a parsed piece of the file.
  void read(const pugi::xml_document& piece) {
    for (const pugi::xml_node element : piece.children("d")) read_comment(element);
  }

  std::vector<Comment>& comments() { return comments_; }
  long long element_count() const { return element_count_; }
  std::size_t text_bytes() const { return text_bytes_; }

 private:
  void read_comment(const pugi::xml_node& element) {
    // Start of each of the first eight p fields; the eighth runs to the end.
    const char* p = element.attribute("p").value();
    std::array<const char*, kMinFields + 1> starts{};
    starts[0] = p;
    std::size_t fields = 1;
    for (const char* c = p; *c != '\0' && fields < kMinFields; ++c) {
      if (*c == ',')
        starts[fields++] = c + 1;
    }
    if (fields < kMinFields)
      return;
    ++element_count_;
    const auto field = [&](std::size_t number) {
      return std::string_view(starts[number - 1],
                              static_cast<std::size_t>(starts[number] - starts[number - 1] - 1));
    };
    const std::optional<Kind> kind = kind_of_mode(field(2));
    if (!kind)
      return;

    std::string_view text = element.child_value();
    int width = utf8_width(text);
    std::string repaired;
    if (width < 0) {
      repaired = text_from_utf8(text);
      text = repaired;
      width = gbk_width(text);
    }
    if (is_single_character_run(text))
      return;
    if (*kind == Kind::Scroll && (width > kLongestScrollingText || blocked_.count(text) > 0)) {
      return;
    }
    const std::string_view time_field = field(1);
    const std::string_view kept = texts_.keep(text);
    Comment& comment = comments_.emplace_back();
    comment.time = sort_time(time_field);
    comment.index = static_cast<std::uint32_t>(comments_.size() - 1);
    comment.text = kept.data();
    comment.text_size = static_cast<std::uint32_t>(kept.size());
    comment.width = width;
    comment.seconds = whole_seconds(time_field);
    comment.colour = colour_value(field(4));
    comment.centiseconds = centiseconds(time_field);
    comment.kind = *kind;
    text_bytes_ += kept.size();
  }

  std::unordered_set<std::string_view> blocked_;
  std::vector<Comment> comments_;
  TextArena texts_;
  std::size_t text_bytes_ = 0;
  long long element_count_ = 0;
};

// Rows restart after this many row numbers; 0 never matches.
long long row_limit(long long element_count, long long last_time, long long o) {
  if (o <= 0)
    return 0;
  const double base = static_cast<double>(kScriptWidth - 2 * o) / static_cast<double>(o);
  const long long density = last_time == 0 ? 0 : element_count / last_time;
  double limit = base;
  if (density <= 0) {
    limit = base / 4;
  } else if (density <= 2) {
    limit = base / 2;
  } else if (density == 3) {
    limit = base / 4 * 3;
  }
  return static_cast<long long>(std::floor(limit));
}

}  // namespace

std::string ass_time_text(long long seconds, std::string_view centiseconds) {
  LineFrame line;
  line.time(seconds, centiseconds.substr(0, 2));
  std::string text;
  line.append_to(text);
  return text;
}

// Pieces of the file are parsed once they hold this many bytes of elements.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
// The subtitle is handed on in pieces of about this size.
constexpr std::size_t kWriteBytes = std::size_t{128} << 10;

struct DanmakuConverter::State {
  State(std::string_view cid_in, std::string_view bvid_in, const DanmakuSettings& settings_in,
        std::size_t size_hint)
      : cid(cid_in),
        bvid(bvid_in),
        settings(settings_in),
        reader(settings, size_hint),
        splitter([this](std::string_view element) { take(element); }) {}

  void take(std::string_view element) {
    piece.append(element);
    if (piece.size() >= kPieceBytes)
      read_piece();
  }

  // The gathered elements parsed as one fragment: each <d> element is read
  // from exactly the bytes it has in the file.
  void read_piece() {
    if (piece.empty())
      return;
    document.load_buffer_inplace(
        piece.data(), piece.size(),
        pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_fragment, pugi::encoding_utf8);
    reader.read(document);
    document.reset();
    piece.clear();
  }

  std::string cid;
  std::string bvid;
  DanmakuSettings settings;
  CommentReader reader;
  CommentSplitter splitter;
  std::string piece;
  pugi::xml_document document;
};

DanmakuConverter::DanmakuConverter(std::string_view cid, std::string_view bvid,
                                   const DanmakuSettings& settings, std::size_t size_hint)
    : state_(std::make_unique<State>(cid, bvid, settings, size_hint)) {}

DanmakuConverter::~DanmakuConverter() = default;

void DanmakuConverter::feed(std::string_view xml) {
  state_->splitter.feed(xml);
}

bool DanmakuConverter::finish(const Write& write) {
  Bytes out;
  return emit(out, &write);
}

Bytes DanmakuConverter::finish() {
  Bytes out;
  emit(out, nullptr);
  return out;
}

bool DanmakuConverter::emit(Bytes& out, const Write* write) {
  State& state = *state_;
  state.splitter.finish();
  state.read_piece();
  std::vector<Comment>& comments = state.reader.comments();
  // Equal times keep their document order.
  std::sort(comments.begin(), comments.end(), [](const Comment& a, const Comment& b) {
    return a.time < b.time || (a.time == b.time && a.index < b.index);
  });

  out = script_header(state.cid, state.bvid, state.settings);
  if (comments.empty())
    return write == nullptr || (*write)(out);
  constexpr std::size_t kLineFrame = 192;  // everything of a line but its text, generously
  // The whole output at once, or one write piece at a time.
  const std::size_t whole =
      out.size() + comments.size() * kLineFrame + state.reader.text_bytes() * 2;
  out.reserve(write == nullptr ? whole
                               : std::min(whole, kWriteBytes + kLineFrame + kLongestWrittenText));

  const DanmakuSettings& settings = state.settings;
  const long long o = static_cast<long long>(settings.scroll_size) + 1;
  const long long t = static_cast<long long>(settings.fixed_size) + 1;
  const long long limit = row_limit(state.reader.element_count(), comments.back().seconds, o);
  long long top_counter = kTopCounterStart;
  long long bottom_counter = kBottomCounterStart;
  long long row = 0;

  for (const Comment& comment : comments) {
    ++row;
    const long long start = comment.seconds;
    const std::string_view cc(comment.centiseconds.data(), comment.centiseconds.size());
    long long duration = 4;
    if (comment.kind == Kind::Scroll)
      duration = comment.width <= 20 ? 16 : comment.width * 4 / 5;

    LineFrame line;
    line.put("\r\nDialogue: 0,");
    line.time(start, cc);
    line.put(',');
    line.time(start + duration, cc);
    const long long row_y = (row % 2 == 1 ? row + 1 : row - 1) * o;
    if (comment.kind == Kind::Scroll) {
      const long long span = 10LL * comment.width;
      line.put(",R2L,,20,20,2,,{\\move(");
      line.number(kScriptWidth + span);
      line.put(',');
      line.number(row_y);
      line.put(",-");
      line.number(span);
      line.put(',');
      line.number(row_y);
      line.put(")}");
    } else {
      long long y = 0;
      if (comment.kind == Kind::Top) {
        y = (top_counter % 5 + 1) * t;
        ++top_counter;
      } else {
        y = kBottomLine - (bottom_counter % 3 + 2) * t;
        ++bottom_counter;
      }
      line.put(",Fix,,20,20,2,,{\\pos(280,");
      line.number(y);
      line.put(")\\c&H");
      line.colour(comment.colour);
      line.put('}');
    }
    line.append_to(out);
    append_shown_text(out, comment.text_view());
    if (row == limit)
      row = 0;
    if (write != nullptr && out.size() >= kWriteBytes) {
      if (!(*write)(out))
        return false;
      out.clear();
    }
  }
  return write == nullptr || (*write)(out);
}

Bytes danmaku_to_ass(Bytes xml, std::string_view cid, std::string_view bvid,
                     const DanmakuSettings& settings) {
  DanmakuConverter converter(cid, bvid, settings, xml.size());
  converter.feed(xml);
  // The XML is not needed from here on: its memory goes before the output's comes.
  Bytes().swap(xml);
  return converter.finish();
}

}  // namespace pelmora
