#include "danmaku/danmaku_converter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <bit>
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
#include "danmaku/plain_comment.h"
#include "web/text_measure.h"

namespace pelmora {
namespace {

constexpr int kScriptWidth = 560;
constexpr int kBottomLine = 450;
constexpr int kTopCounterStart = 5;
constexpr int kBottomCounterStart = 3;
constexpr int kLongestScrollingText = 30;
constexpr int kMinFields = 8;
// Bytes of a comment element as the service writes them (nine fields, a short text).
constexpr std::size_t kTypicalElement = 100;
constexpr std::string_view kSizePlaceholder = "大小参数";
// A text this long fits into a write piece with room to spare.
constexpr std::size_t kLongestWrittenText = std::size_t{64} << 10;

enum class Kind : std::uint8_t { Scroll, Bottom, Top };

// Everything a line needs is taken out while the XML is read in document
// order (its sort key is kept apart); the text is used where it lies or
// copied into the converter's arena. Two to a cache line: lines are written
// in time order, which visits the comments all over memory.
struct alignas(32) Comment {
  const char* text = nullptr;
  long long seconds = 0;  // whole seconds of the time field
  std::uint32_t text_size = 0;
  std::uint32_t colour = 0;
  std::array<char, 2> centiseconds{'0', '0'};
  Kind kind = Kind::Scroll;
  // GBK width of a scrolling comment's text as decoded (the filter keeps
  // none wider than 30); fixed comments do not use it.
  std::uint8_t width = 0;
  // The text has nothing that is shown otherwise ('.', '?', line breaks).
  bool shown_as_is = false;

  std::string_view text_view() const { return {text, text_size}; }
};
static_assert(sizeof(Comment) == 32);

// Scrolling modes share the filter and the movement; 7 (positioned), 8 (code)
// and 9 (special) are not plain comments and are left out, as is anything unknown.
std::optional<Kind> kind_of_mode(std::string_view mode) {
  if (mode.size() != 1)
    return std::nullopt;
  switch (mode[0]) {
    case '1':
    case '2':
    case '3':
    case '6':
      return Kind::Scroll;
    case '4':
      return Kind::Bottom;
    case '5':
      return Kind::Top;
    default:
      return std::nullopt;
  }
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
    // Most comment text is CJK: three bytes, lead E1..EC or EE..EF, where
    // two continuation bytes are all that makes it valid.
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && end - p > 2 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80) {
      p += 3;
      width += 2;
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
// Compared byte by byte: a character is at most four of them, and most texts
// differ at their second character.
bool is_single_character_run(std::string_view text) {
  if (text.empty())
    return true;
  const std::size_t length = character_length(text, 0);
  for (std::size_t pos = length; pos < text.size(); pos += length) {
    if (text.size() - pos < length)
      return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (text[pos + i] != text[i])
        return false;
    }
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

// What the time field gives a comment.
struct TimeParts {
  float time = 0;
  long long seconds = 0;
  std::array<char, 2> centiseconds{'0', '0'};
};

// The common form, up to 15 digits with at most one point, read in one pass:
// the digits and the power of ten are exact doubles, so one division rounds
// correctly, as the general conversion does, at a fraction of its cost. The
// whole seconds and centiseconds are those whole_seconds and centiseconds
// give. False for any other form.
bool plain_time(std::string_view time_field, TimeParts& parts) {
  constexpr std::array<double, 16> kTens = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr long long kMaxSeconds = 1'000'000'000'000;
  if (time_field.empty() || time_field.size() > 16)
    return false;
  std::uint64_t digits = 0;
  std::uint64_t whole = 0;
  std::size_t count = 0;
  std::size_t decimals = 0;
  bool point = false;
  for (const char c : time_field) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      if (point) {
        if (decimals < 2)
          parts.centiseconds[decimals] = c;
        ++decimals;
      } else {
        whole = digits;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0 || count > 15)
    return false;
  parts.time = static_cast<float>(static_cast<double>(digits) / kTens[decimals]);
  parts.seconds = std::min(static_cast<long long>(whole), kMaxSeconds);
  return true;
}

float sort_time(std::string_view time_field) {
  double value = 0;
  std::from_chars(time_field.data(), time_field.data() + time_field.size(), value);
  const auto time = static_cast<float>(value);
  return std::isfinite(time) ? time : 0.0f;
}

// The text of every number below 1000, three bytes wide from the left, and
// its length in the fourth: written whole, then the end moves by the length.
constexpr std::array<std::array<char, 4>, 1000> kSmallNumbers = [] {
  std::array<std::array<char, 4>, 1000> table{};
  for (int n = 0; n < 1000; ++n) {
    const int digits = n < 10 ? 1 : n < 100 ? 2 : 3;
    int rest = n;
    for (int i = digits - 1; i >= 0; --i) {
      table[n][i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    table[n][3] = static_cast<char>(digits);
  }
  return table;
}();

// "BBGGRR" pieces: each byte as two upper-case hex digits.
constexpr std::array<std::array<char, 2>, 256> kHexBytes = [] {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> table{};
  for (int n = 0; n < 256; ++n) table[n] = {kHex[n >> 4], kHex[n & 0x0F]};
  return table;
}();

// A Dialogue line (its frame and, when short, its text) built in a stack
// buffer and appended at once: growing the output a piece at a time costs
// more than the conversion itself. The longest frame, with 20-digit numbers
// everywhere, stays under 200 bytes; the buffer keeps a few bytes spare, as
// small numbers are written four bytes wide.
class LineFrame {
 public:
  static constexpr std::size_t kFrameRoom = 200;
  static constexpr std::size_t kTextRoom = 320;

  void put(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void put(char c) { *end_++ = c; }
  void number(long long value) {
    if (value >= 0 && value < 1000) {
      const std::array<char, 4>& text = kSmallNumbers[static_cast<std::size_t>(value)];
      std::memcpy(end_, text.data(), 4);
      end_ += text[3];
      return;
    }
    end_ = std::to_chars(end_, std::end(buffer_), value).ptr;
  }
  void two_digits(long long value) {
    std::memcpy(end_, kSmallNumbers[static_cast<std::size_t>(100 + value)].data() + 1, 2);
    end_ += 2;
  }
  // h:mm:ss.cc
  void time(long long seconds, std::array<char, 2> cc) {
    number(seconds / 3600);
    const long long in_hour = seconds % 3600;
    put(':');
    two_digits(in_hour / 60);
    put(':');
    two_digits(in_hour % 60);
    put('.');
    std::memcpy(end_, cc.data(), 2);
    end_ += 2;
  }
  // "BBGGRR": the colour's bytes in little-endian order as upper-case hex.
  void colour(std::uint32_t rgb) {
    for (int shift = 0; shift < 24; shift += 8) {
      std::memcpy(end_, kHexBytes[(rgb >> shift) & 0xFF].data(), 2);
      end_ += 2;
    }
  }
  std::string_view view() const { return {buffer_, static_cast<std::size_t>(end_ - buffer_)}; }

 private:
  char buffer_[kFrameRoom + kTextRoom + 8];
  char* end_ = buffer_;
};

std::uint32_t colour_value(std::string_view field) {
  // Plain digits (the common form) without the general conversion.
  if (!field.empty() && field.size() <= 18) {
    std::uint64_t digits = 0;
    bool plain = true;
    for (const char c : field) {
      const auto digit = static_cast<unsigned char>(c - '0');
      plain = plain && digit <= 9;
      digits = digits * 10 + digit;
    }
    if (plain)
      return static_cast<std::uint32_t>(digits);
  }
  long long value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value);
  return static_cast<std::uint32_t>(value);
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Whether any byte of the word is `c`.
constexpr bool has_byte(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kOnes * c);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

// The text as shown: "." and "?" removed, line breaks as ASS line breaks.
// The XML reader turns written CR LF into LF, but a character reference
// (&#13;) still gives a CR, which would end the event line early.
// Runs of plain characters are appended whole: most texts are one run.
void append_shown_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if (has_byte(word, '.') || has_byte(word, '?') || has_byte(word, '\r') || has_byte(word, '\n'))
      break;
  }
  std::size_t run = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '.' && c != '?' && c != '\r' && c != '\n')
      continue;
    out.append(text.data() + run, i - run);
    if (c == '\r' || c == '\n') {
      out += "\\N";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    }
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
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

// Comments of one file that pass the filter, in document order, with their
// sort keys, plus the number of comment elements read (dropped ones included).
class CommentReader {
 public:
  // `xml_size`: room is kept for the most comments so many bytes can hold
  // (pages never touched cost nothing); 0 when unknown.
  CommentReader(const DanmakuSettings& settings, std::size_t xml_size)
      : blocked_(settings.blocked_words.begin(), settings.blocked_words.end()), texts_(xml_size) {
    for (const std::string_view word : blocked_) {
      if (word.size() < blocked_sizes_.size())
        blocked_sizes_[word.size()] = true;
      else
        blocked_long_ = true;
    }
    // Room for as many comments as a file of this size usually holds; a
    // reservation for the most it could hold would be mapped anew for every
    // file, for pages that are never used.
    comments_.reserve(xml_size / kTypicalElement);
    keys_.reserve(xml_size / kTypicalElement);
  }

  // The <d> elements at the top of a parsed piece of the file.
  void read(const pugi::xml_document& piece) {
    for (pugi::xml_node element = piece.first_child(); element; element = element.next_sibling()) {
      // The name compared by hand: a string compare a comment costs more.
      const char* name = element.name();
      if (name[0] != 'd' || name[1] != '\0')
        continue;
      const std::string_view p = element.attribute("p").value();
      std::array<std::uint32_t, PlainComment::kCommas> commas{};
      std::size_t count = 0;
      for (std::size_t at = p.find(','); at != std::string_view::npos && count < commas.size();
           at = p.find(',', at + 1)) {
        commas[count++] = static_cast<std::uint32_t>(at);
      }
      read_comment(p, commas, count, element.child_value(), false, false);
    }
  }

  // A comment read without the XML parser (see plain_comment.h). `lasting`:
  // its text lies in bytes that outlive the conversion and is used there.
  void read_plain(const PlainComment& plain, bool lasting) {
    read_comment(plain.p, plain.commas, plain.comma_count, plain.text, lasting, !plain.text_marks);
  }

  std::vector<Comment>& comments() { return comments_; }
  // Time in the high half, document order in the low half (see sort_key).
  std::vector<std::uint64_t>& keys() { return keys_; }
  long long element_count() const { return element_count_; }
  std::size_t text_bytes() const { return text_bytes_; }

 private:
  // `commas`: offsets of the first `count` commas of `p`. `unmarked`: the
  // text is known to hold neither '.' nor '?' nor a line break.
  void read_comment(std::string_view p,
                    const std::array<std::uint32_t, PlainComment::kCommas>& commas,
                    std::size_t count, std::string_view text, bool lasting, bool unmarked) {
    // Eight fields or more; the eighth runs to the end.
    if (count + 1 < kMinFields)
      return;
    ++element_count_;
    const auto field = [&](std::size_t number) {
      const std::size_t start = number == 1 ? 0 : commas[number - 2] + 1;
      return p.substr(start, commas[number - 1] - start);
    };
    const std::optional<Kind> kind = kind_of_mode(field(2));
    if (!kind)
      return;

    int width = utf8_width(text);
    std::string repaired;
    if (width < 0) {
      repaired = text_from_utf8(text);
      text = repaired;
      width = gbk_width(text);
      unmarked = false;
    }
    if (is_single_character_run(text))
      return;
    if (*kind == Kind::Scroll && (width > kLongestScrollingText || is_blocked(text))) {
      return;
    }
    const std::string_view time_field = field(1);
    const std::string_view kept = lasting && repaired.empty() ? text : texts_.keep(text);
    TimeParts time;
    if (!plain_time(time_field, time)) {
      time.time = sort_time(time_field);
      time.seconds = whole_seconds(time_field);
      time.centiseconds = centiseconds(time_field);
    }
    keys_.push_back(sort_key(time.time, static_cast<std::uint32_t>(comments_.size())));
    Comment& comment = comments_.emplace_back();
    comment.text = kept.data();
    comment.text_size = static_cast<std::uint32_t>(kept.size());
    comment.width = *kind == Kind::Scroll ? static_cast<std::uint8_t>(width) : 0;
    comment.seconds = time.seconds;
    comment.colour = *kind == Kind::Scroll ? 0 : colour_value(field(4));
    comment.centiseconds = time.centiseconds;
    comment.kind = *kind;
    comment.shown_as_is = unmarked;
    text_bytes_ += kept.size();
  }

  // The time in the high half, turned so that unsigned order is the times'
  // order (adding 0 makes -0 equal to 0, as the comparison of times has it),
  // and the document order in the low half.
  static std::uint64_t sort_key(float time, std::uint32_t index) {
    auto bits = std::bit_cast<std::uint32_t>(time + 0.0f);
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return (std::uint64_t{bits} << 32) | index;
  }

  // Most texts have a length no blocked word has: no lookup for them.
  bool is_blocked(std::string_view text) const {
    const bool possible =
        text.size() < blocked_sizes_.size() ? blocked_sizes_[text.size()] : blocked_long_;
    return possible && blocked_.count(text) > 0;
  }

  std::unordered_set<std::string_view> blocked_;
  std::array<bool, 64> blocked_sizes_{};
  bool blocked_long_ = false;
  std::vector<Comment> comments_;
  std::vector<std::uint64_t> keys_;
  TextArena texts_;
  std::size_t text_bytes_ = 0;
  long long element_count_ = 0;
};

// Ascending by the time half, eleven bits at a time from its lowest (a
// stable counting sort per digit): a few passes over the keys instead of a
// comparison sort's many. The keys come in document order, which the stable
// passes keep among equal times, so the index half needs no pass. A digit
// that every key shares is passed over (the sign and exponent of times close
// together).
void sort_keys(std::vector<std::uint64_t>& keys) {
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  if (keys.size() < 64) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::vector<std::uint64_t> other(keys.size());
  std::array<std::size_t, kBuckets> counts;
  for (int shift = 32; shift < 64; shift += kBits) {
    counts.fill(0);
    for (const std::uint64_t key : keys) ++counts[(key >> shift) & (kBuckets - 1)];
    if (counts[(keys.front() >> shift) & (kBuckets - 1)] == keys.size())
      continue;
    std::size_t total = 0;
    for (std::size_t& count : counts) {
      const std::size_t here = count;
      count = total;
      total += here;
    }
    for (const std::uint64_t key : keys) other[counts[(key >> shift) & (kBuckets - 1)]++] = key;
    keys.swap(other);
  }
}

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
  line.time(seconds, {'0', '0'});
  std::string text(line.view());
  text.resize(text.size() - 2);
  text += centiseconds.substr(0, 2);
  return text;
}

// The subtitle is handed on in pieces of about this size.
constexpr std::size_t kWriteBytes = std::size_t{128} << 10;

struct DanmakuConverter::State {
  State(std::string_view cid_in, std::string_view bvid_in, const DanmakuSettings& settings_in,
        std::size_t size_hint)
      : cid(cid_in),
        bvid(bvid_in),
        settings(settings_in),
        reader(settings, size_hint),
        splitter([this](std::string_view element) { take(element); },
                 [this](std::string_view rest) { return take_plain(rest); }) {}

  bool lasting(std::string_view element) const {
    return element.data() >= whole.data() &&
           element.data() + element.size() <= whole.data() + whole.size();
  }

  std::size_t take_plain(std::string_view rest) {
    if (!read_plain_comment(rest, plain))
      return 0;
    reader.read_plain(plain, lasting(rest.substr(0, plain.size)));
    return plain.size;
  }

  void take(std::string_view element) {
    if (read_plain_comment(element, plain) && plain.size == element.size()) {
      reader.read_plain(plain, lasting(element));
      return;
    }
    // Every other shape goes to the XML parser, each element on its own: one
    // it cannot read loses only itself. The parser writes into what it reads.
    piece.assign(element);
    document.load_buffer_inplace(
        piece.data(), piece.size(),
        pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_fragment, pugi::encoding_utf8);
    reader.read(document);
    document.reset();
  }

  // The whole file when it came at once (feed_whole): texts that lie in it
  // are used there.
  std::string_view whole;
  std::string cid;
  std::string bvid;
  DanmakuSettings settings;
  CommentReader reader;
  PlainComment plain;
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

void DanmakuConverter::feed_whole(std::string_view xml) {
  state_->whole = xml;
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
  const std::vector<Comment>& comments = state.reader.comments();
  // Time order, equal times in document order: one number a comment sorts
  // much faster than the comments themselves.
  std::vector<std::uint64_t>& order = state.reader.keys();
  sort_keys(order);

  out = script_header(state.cid, state.bvid, state.settings);
  if (comments.empty())
    return write == nullptr || (*write)(out);
  // About 80 bytes for the frame of a line with times of under ten hours, and
  // the text shown as it was written: room for all of it at once, as a larger
  // reservation maps (and its first writes fault in) memory the result never
  // uses; an exceptional file grows the output as it goes.
  constexpr std::size_t kTypicalFrame = 96;
  const std::size_t whole =
      out.size() + comments.size() * kTypicalFrame + state.reader.text_bytes();
  out.reserve(write == nullptr ? whole
                               : std::min(whole, kWriteBytes + LineFrame::kFrameRoom +
                                                     LineFrame::kTextRoom + kLongestWrittenText));

  const DanmakuSettings& settings = state.settings;
  const long long o = static_cast<long long>(settings.scroll_size) + 1;
  const long long t = static_cast<long long>(settings.fixed_size) + 1;
  const long long limit =
      row_limit(state.reader.element_count(), comments[order.back() & 0xFFFFFFFFu].seconds, o);
  long long top_counter = kTopCounterStart;
  long long bottom_counter = kBottomCounterStart;
  long long row = 0;

  // In time order the comments and their texts lie anywhere in memory: each
  // is asked for some lines ahead, so that it is in cache when its turn comes.
  constexpr std::size_t kCommentsAhead = 16;
  constexpr std::size_t kTextsAhead = 8;
  const auto at = [&](std::size_t i) -> const Comment& { return comments[order[i] & 0xFFFFFFFFu]; };
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + kCommentsAhead < order.size())
      __builtin_prefetch(&at(i + kCommentsAhead));
    if (i + kTextsAhead < order.size())
      __builtin_prefetch(at(i + kTextsAhead).text);
    const Comment& comment = at(i);
    ++row;
    const long long start = comment.seconds;
    long long duration = 4;
    if (comment.kind == Kind::Scroll)
      duration = comment.width <= 20 ? 16 : comment.width * 4 / 5;

    LineFrame line;
    line.put("\r\nDialogue: 0,");
    line.time(start, comment.centiseconds);
    line.put(',');
    line.time(start + duration, comment.centiseconds);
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
    if (comment.shown_as_is && comment.text_size <= LineFrame::kTextRoom) {
      line.put(comment.text_view());
      out.append(line.view());
    } else {
      out.append(line.view());
      append_shown_text(out, comment.text_view());
    }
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
  converter.feed_whole(xml);
  return converter.finish();
}

}  // namespace pelmora
