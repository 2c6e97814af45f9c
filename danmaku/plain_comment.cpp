#include "danmaku/plain_comment.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora {
namespace {

// Sixteen bytes looked at together: a mask has bit i set for byte i. With
// SSE2 (every x86-64) one instruction compares all sixteen; elsewhere a loop
// gives the same masks.
class Sixteen {
 public:
  static constexpr std::ptrdiff_t kSize = 16;
  static constexpr std::uint32_t kAll = 0xFFFF;  // a mask of every byte

  // The bytes from `at`; those past `end` read as 'x', which no scan looks for.
  Sixteen(const char* at, const char* end) {
    if (end - at >= kSize) {
      load(at);
    } else {
      char padded[kSize];
      std::memset(padded, 'x', sizeof padded);
      std::memcpy(padded, at, static_cast<std::size_t>(end - at));
      load(padded);
    }
  }

  std::uint32_t equal(char c) const {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(c))));
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < kSize; ++i) mask |= static_cast<std::uint32_t>(bytes_[i] == c) << i;
    return mask;
#endif
  }

  // Bytes the parser would change or read as markup: '&', '<', and control
  // bytes up to CR (NUL, tab, LF and CR among them; the few others go to the
  // parser too, which reads them as it always did).
  std::uint32_t not_plain() const {
    constexpr char kHighestControl = 0x0D;
#if defined(__SSE2__)
    const __m128i control =
        _mm_cmpeq_epi8(_mm_min_epu8(bytes_, _mm_set1_epi8(kHighestControl)), bytes_);
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8('&')),
                                        _mm_cmpeq_epi8(bytes_, _mm_set1_epi8('<')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, markup)));
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < kSize; ++i) {
      const auto c = static_cast<unsigned char>(bytes_[i]);
      mask |= static_cast<std::uint32_t>(c <= kHighestControl || c == '&' || c == '<') << i;
    }
    return mask;
#endif
  }

 private:
  void load(const char* from) {
#if defined(__SSE2__)
    bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
#else
    std::memcpy(bytes_, from, kSize);
#endif
  }

#if defined(__SSE2__)
  __m128i bytes_;
#else
  char bytes_[kSize];
#endif
};

// The bits below the lowest set one: all when none is set.
constexpr std::uint32_t before_first(std::uint32_t marks) {
  return marks == 0 ? ~std::uint32_t{0} : (marks & (~marks + 1)) - 1;
}

std::size_t byte_index(std::uint32_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks));
}

}  // namespace

bool read_plain_comment(std::string_view bytes, PlainComment& comment) {
  constexpr std::string_view kStart = "<d p=\"";
  constexpr std::string_view kEnd = "</d>";
  if (!bytes.starts_with(kStart))
    return false;
  const char* const end = bytes.data() + bytes.size();
  const char* const p = bytes.data() + kStart.size();

  // The value up to its closing quote, its commas noted on the way.
  std::size_t commas = 0;
  const char* quote = nullptr;
  for (const char* at = p;; at += Sixteen::kSize) {
    if (at >= end)
      return false;
    const Sixteen bytes(at, end);
    const std::uint32_t quotes = bytes.equal('"');
    const std::uint32_t before = before_first(quotes);
    if ((bytes.not_plain() & before) != 0)
      return false;
    for (std::uint32_t marks = bytes.equal(',') & before;
         marks != 0 && commas < PlainComment::kCommas; marks &= marks - 1) {
      comment.commas[commas++] = static_cast<std::uint32_t>(at - p + byte_index(marks));
    }
    if (quotes != 0) {
      quote = at + byte_index(quotes);
      break;
    }
  }
  if (end - quote < 2 || quote[1] != '>')
    return false;

  // The text up to the next markup, which must be the end tag.
  const char* const text = quote + 2;
  std::uint32_t marks = 0;
  std::uint32_t shown = 0;  // bytes other than spaces
  const char* close = nullptr;
  for (const char* at = text;; at += Sixteen::kSize) {
    if (at >= end)
      return false;
    const Sixteen bytes(at, end);
    const std::uint32_t opens = bytes.equal('<');
    const std::uint32_t before = before_first(opens);
    if ((bytes.not_plain() & before) != 0)
      return false;
    marks |= (bytes.equal('.') | bytes.equal('?')) & before;
    shown |= ~bytes.equal(' ') & Sixteen::kAll & before;
    if (opens != 0) {
      close = at + byte_index(opens);
      break;
    }
  }
  if (end - close < static_cast<std::ptrdiff_t>(kEnd.size()) ||
      std::memcmp(close, kEnd.data(), kEnd.size()) != 0) {
    return false;
  }
  // The parser drops a text of spaces alone; it reads that element.
  if (close > text && shown == 0)
    return false;

  comment.size = static_cast<std::size_t>(close + kEnd.size() - bytes.data());
  comment.p = std::string_view(p, static_cast<std::size_t>(quote - p));
  comment.text = std::string_view(text, static_cast<std::size_t>(close - text));
  comment.comma_count = commas;
  comment.text_marks = marks != 0;
  return true;
}

}  // namespace pelmora
