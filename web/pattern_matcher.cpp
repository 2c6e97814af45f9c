// PatternMatcher on PCRE2: UTF-8 mode, JIT when the platform has it.
#include "web/pattern_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "web/text_helpers.h"
#include "web/utf8.h"

namespace pelmora {
namespace {

// Bounds per match attempt: a backtracking blow-up ends as "no match" instead
// of hanging the thread or exhausting memory.
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 200'000;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;
constexpr std::size_t kMaxPatternLength = 64 * 1024;
// Compiling to machine code costs about 0.1 ms; it pays off only on long subjects.
constexpr std::size_t kJitMinSubject = 8 * 1024;

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};
using CompileContext = std::unique_ptr<pcre2_compile_context, Freer<pcre2_compile_context_free>>;
using Code = std::unique_ptr<pcre2_code, Freer<pcre2_code_free>>;
using MatchContext = std::unique_ptr<pcre2_match_context, Freer<pcre2_match_context_free>>;
using MatchData = std::unique_ptr<pcre2_match_data, Freer<pcre2_match_data_free>>;
using JitStack = std::unique_ptr<pcre2_jit_stack, Freer<pcre2_jit_stack_free>>;

// ECMAScript-like: \u and \x as in scripts, "[]" allowed, unset back-references
// match empty, "$" without multiline only at the very end, and no \C that could
// split a character.
constexpr std::uint32_t kBaseOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX |
                                       PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                                       PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;

}  // namespace

PatternMatcher::PatternMatcher() = default;
PatternMatcher::~PatternMatcher() = default;

bool PatternMatcher::search(std::string_view pattern, std::string_view subject,
                            const SearchOptions& options) {
  matches_.clear();
  spans_.clear();
  compiled_ = false;
  global_ = options.global;
  pattern_ = options.quote_marker ? replace_many(pattern, {{std::string(kQuoteMarker), "\""}},
                                                 {.case_sensitive = true})
                                  : std::string(pattern);
  subject_ = std::string(subject);

  CompileContext compile_context(pcre2_compile_context_create(nullptr));
  if (!compile_context)
    return false;
  // CR, LF and CR LF are line breaks: "." never crosses them, "^" and "$" see them.
  pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_max_pattern_length(compile_context.get(), kMaxPatternLength);
  std::uint32_t compile_options = kBaseOptions;
  if (!options.case_sensitive)
    compile_options |= PCRE2_CASELESS;
  if (options.multiline)
    compile_options |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                          compile_options, &error_code, &error_offset, compile_context.get()));
  if (!code)
    return false;
  compiled_ = true;
  const bool jit =
      subject_.size() >= kJitMinSubject && pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;

  MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  MatchContext match_context(pcre2_match_context_create(nullptr));
  if (!data || !match_context)
    return true;
  pcre2_set_match_limit(match_context.get(), kMatchLimit);
  pcre2_set_depth_limit(match_context.get(), kDepthLimit);
  pcre2_set_heap_limit(match_context.get(), kHeapLimitKib);
  JitStack jit_stack;
  if (jit) {
    jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (jit_stack)
      pcre2_jit_stack_assign(match_context.get(), nullptr, jit_stack.get());
  }
  std::uint32_t group_count = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);

  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject_.data());
  const std::size_t size = subject_.size();
  std::size_t start = 0;
  while (start <= size) {
    int rc = pcre2_match(code.get(), text, size, start, 0, data.get(), match_context.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The interpreter keeps its frames on the heap, under the heap limit.
      rc =
          pcre2_match(code.get(), text, size, start, PCRE2_NO_JIT, data.get(), match_context.get());
    }
    if (rc == PCRE2_ERROR_BADUTFOFFSET) {
      ++start;
      continue;
    }
    // No further match, or a limit was reached: the search ends here and the
    // matches found so far stand.
    if (rc <= 0)
      break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    if (begin < start || end < begin || end > size)
      break;
    Match match;
    match.text = subject_.substr(begin, end - begin);
    match.groups.reserve(group_count);
    for (std::uint32_t group = 1; group <= group_count; ++group) {
      const PCRE2_SIZE group_begin = ovector[2 * group];
      const PCRE2_SIZE group_end = ovector[2 * group + 1];
      if (static_cast<int>(group) < rc && group_begin != PCRE2_UNSET && group_end >= group_begin) {
        match.groups.push_back(subject_.substr(group_begin, group_end - group_begin));
      } else {
        match.groups.emplace_back();
      }
    }
    matches_.push_back(std::move(match));
    spans_.emplace_back(begin, end);
    if (!global_)
      break;
    start = end;
    if (end == begin) {
      // An empty match moves the next attempt one character on, as scripts do.
      if (end == size)
        break;
      next_code_point(subject_, start);
    }
  }
  return true;
}

int PatternMatcher::match_count() const {
  return static_cast<int>(matches_.size());
}

std::string PatternMatcher::match_text(int match_index) const {
  if (match_index < 1 || match_index > match_count())
    return {};
  return matches_[match_index - 1].text;
}

std::string PatternMatcher::submatch_text(int match_index, int group_index) const {
  if (match_index < 1 || match_index > match_count())
    return {};
  const std::vector<std::string>& groups = matches_[match_index - 1].groups;
  if (group_index < 1 || group_index > static_cast<int>(groups.size()))
    return {};
  return groups[group_index - 1];
}

int PatternMatcher::submatch_count() const {
  return matches_.empty() ? 0 : static_cast<int>(matches_.front().groups.size());
}

std::string PatternMatcher::replace(std::string_view replacement) const {
  std::string out;
  std::size_t cursor = 0;
  for (const auto& [begin, end] : spans_) {
    out.append(subject_, cursor, begin - cursor);
    out.append(replacement);
    cursor = end;
  }
  out.append(subject_, cursor);
  return out;
}

std::string PatternMatcher::pattern() const {
  return pattern_;
}

}  // namespace pelmora
