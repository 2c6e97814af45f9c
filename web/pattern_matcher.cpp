// PatternMatcher on PCRE2: UTF-8 mode, JIT when the platform has it.
#include "web/pattern_matcher.h"

#include <algorithm>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "web/text_helpers.h"
#include "web/utf8.h"

namespace pelmora {
namespace {

// Bounds per position a match is tried from (PCRE2 counts afresh at each):
// a backtracking blow-up ends as "no match" instead of hanging the thread or
// exhausting memory.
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

// Compiles `pattern`; null for an invalid one.
Code compile(const std::string& pattern, std::uint32_t options) {
  CompileContext context(pcre2_compile_context_create(nullptr));
  if (!context)
    return nullptr;
  // CR, LF and CR LF are line breaks: "." never crosses them, "^" and "$" see them.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  pcre2_set_max_pattern_length(context.get(), kMaxPatternLength);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  return Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                            &error_code, &error_offset, context.get()));
}

// Counts the steps of a search with a budget: the pattern is compiled with a
// callout before every item, which PCRE2 calls across all positions and calls.
struct StepCount {
  std::uint64_t budget = 0;
  std::uint64_t taken = 0;
};

int count_step(pcre2_callout_block* /*block*/, void* data) {
  auto* count = static_cast<StepCount*>(data);
  return ++count->taken > count->budget ? PCRE2_ERROR_MATCHLIMIT : 0;
}

}  // namespace

// A compiled pattern with what its matches need; data or context may be null
// when memory ran out (the search then finds nothing).
struct PatternMatcher::Compiled {
  std::uint32_t options = 0;
  Code code;
  MatchData data;
  // The heap limit `data` last matched under: PCRE2 checks the limit only
  // when it grows the frames the match data keeps, so frames grown under a
  // larger limit must go before a smaller one applies.
  std::uint32_t data_heap_limit_kib = 0;
  MatchContext context;
  std::uint32_t group_count = 0;
  bool jit_tried = false;
  JitStack jit_stack;
};

PatternMatcher::PatternMatcher() = default;
PatternMatcher::~PatternMatcher() = default;

bool PatternMatcher::search(std::string_view pattern, std::string_view subject,
                            const SearchOptions& options) {
  match_count_ = 0;
  group_count_ = 0;
  spans_.clear();
  global_ = options.global;
  std::string wanted =
      options.quote_marker
          ? replace_many(pattern, {{std::string(kQuoteMarker), "\""}}, {.case_sensitive = true})
          : std::string(pattern);
  subject_.assign(subject);
  std::uint32_t compile_options = kBaseOptions;
  if (!options.case_sensitive)
    compile_options |= PCRE2_CASELESS;
  if (options.multiline)
    compile_options |= PCRE2_MULTILINE;
  if (options.step_budget != 0)
    compile_options |= PCRE2_AUTO_CALLOUT;

  if (!compiled_ || compiled_->options != compile_options || wanted != pattern_) {
    compiled_.reset();
    pattern_ = std::move(wanted);
    Code code = compile(pattern_, compile_options);
    if (!code)
      return false;
    auto fresh = std::make_unique<Compiled>();
    fresh->options = compile_options;
    fresh->data.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    fresh->context.reset(pcre2_match_context_create(nullptr));
    if (fresh->context) {
      pcre2_set_depth_limit(fresh->context.get(), kDepthLimit);
    }
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &fresh->group_count);
    fresh->code = std::move(code);
    compiled_ = std::move(fresh);
  }
  Compiled& compiled = *compiled_;
  const std::uint32_t heap_limit_kib = options.memory_budget_kib != 0
                                           ? std::min(options.memory_budget_kib, kHeapLimitKib)
                                           : kHeapLimitKib;
  if (compiled.data && heap_limit_kib < compiled.data_heap_limit_kib)
    compiled.data.reset(pcre2_match_data_create_from_pattern(compiled.code.get(), nullptr));
  compiled.data_heap_limit_kib = heap_limit_kib;
  if (!compiled.data || !compiled.context)
    return true;
  // Once compiled to machine code, later short subjects run on it too.
  if (subject_.size() >= kJitMinSubject && !compiled.jit_tried) {
    compiled.jit_tried = true;
    if (pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0) {
      compiled.jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
      if (compiled.jit_stack)
        pcre2_jit_stack_assign(compiled.context.get(), nullptr, compiled.jit_stack.get());
    }
  }
  pcre2_code* const code = compiled.code.get();
  pcre2_match_data* const data = compiled.data.get();
  pcre2_match_context* const match_context = compiled.context.get();
  pcre2_set_heap_limit(match_context, heap_limit_kib);
  StepCount steps{.budget = options.step_budget};
  if (options.step_budget != 0) {
    pcre2_set_match_limit(match_context, std::min(options.step_budget, kMatchLimit));
    pcre2_set_callout(match_context, count_step, &steps);
  } else {
    pcre2_set_match_limit(match_context, kMatchLimit);
    pcre2_set_callout(match_context, nullptr, nullptr);
  }
  const std::uint32_t group_count = compiled.group_count;
  group_count_ = group_count;

  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject_.data());
  const std::size_t size = subject_.size();
  std::size_t start = 0;
  while (start <= size) {
    int rc = pcre2_match(code, text, size, start, 0, data, match_context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The interpreter keeps its frames on the heap, under the heap limit.
      rc = pcre2_match(code, text, size, start, PCRE2_NO_JIT, data, match_context);
    }
    if (rc == PCRE2_ERROR_BADUTFOFFSET) {
      ++start;
      continue;
    }
    // No further match, or a limit was reached: the search ends here and the
    // matches found so far stand.
    if (rc <= 0)
      break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    if (begin < start || end < begin || end > size)
      break;
    spans_.emplace_back(begin, end);
    for (std::uint32_t group = 1; group <= group_count; ++group) {
      const PCRE2_SIZE group_begin = ovector[2 * group];
      const PCRE2_SIZE group_end = ovector[2 * group + 1];
      if (static_cast<int>(group) < rc && group_begin != PCRE2_UNSET && group_end >= group_begin &&
          group_end <= size) {
        spans_.emplace_back(group_begin, group_end);
      } else {
        spans_.emplace_back(std::string::npos, std::string::npos);
      }
    }
    ++match_count_;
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
  return match_count_;
}

const PatternMatcher::Span* PatternMatcher::match_spans(int match_index) const {
  if (match_index < 1 || match_index > match_count_)
    return nullptr;
  return &spans_[static_cast<std::size_t>(match_index - 1) * (1 + group_count_)];
}

std::string PatternMatcher::match_text(int match_index) const {
  const Span* spans = match_spans(match_index);
  if (spans == nullptr)
    return {};
  return subject_.substr(spans[0].first, spans[0].second - spans[0].first);
}

std::string PatternMatcher::submatch_text(int match_index, int group_index) const {
  const Span* spans = match_spans(match_index);
  if (spans == nullptr || group_index < 1 || static_cast<std::size_t>(group_index) > group_count_)
    return {};
  const Span& group = spans[group_index];
  if (group.first == std::string::npos)
    return {};
  return subject_.substr(group.first, group.second - group.first);
}

int PatternMatcher::submatch_count() const {
  return match_count_ == 0 ? 0 : static_cast<int>(group_count_);
}

std::string PatternMatcher::replace(std::string_view replacement) const {
  std::string out;
  out.reserve(subject_.size() + static_cast<std::size_t>(match_count_) * replacement.size());
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < spans_.size(); i += 1 + group_count_) {
    const auto [begin, end] = spans_[i];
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
