// Fixed program patterns over hostile subjects, then the input split into a
// pattern and a subject at its first zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "web/pattern_matcher.h"

namespace {

struct FixedPattern {
  const char* pattern;
  bool quote_marker;
};

constexpr FixedPattern kPatterns[] = {
    {"BV[0-9a-zA-Z]{10}", false},
    {"https://space.bilibili.com/[0-9]{1,15}/favlist\\?fid=[0-9]{1,15}", false},
    {"tag_name#引号:#引号(.+?)#引号,#引号cover", true},
    {"<d p=#引号(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?)#引号>(.+?)</d>", true},
    {"\\{#引号Name([\\s\\S]*?)BackdropImageTags", true},
    {"<meta.+?charset=[^\\w]?([-\\w]+)", false},
    {"", false},
};

// A step is a callout before a pattern item; in machine code each one
// copies every group's offsets, so a pattern of hundreds of groups pays for
// its steps hundreds of times over. A budget this size is still spent by any
// pattern that backtracks without end, and reached as often.
constexpr std::uint32_t kFuzzedPatternSteps = 20'000;
// As much as the machine code's stack holds.
constexpr std::uint32_t kFuzzedPatternMemoryKib = 1024;

void exercise(pelmora::PatternMatcher& matcher) {
  // The ends and just past them: the matches between take the same paths.
  const int count = matcher.match_count();
  for (int i : {-1, 0, 1, 2, count / 2, count - 1, count, count + 1}) {
    matcher.match_text(i);
    for (int g = -1; g <= matcher.submatch_count() + 1; ++g) matcher.submatch_text(i, g);
  }
  matcher.replace("x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // One matcher per fixed pattern and mode keeps its compiled pattern from run to run.
  static pelmora::PatternMatcher fixed_matchers[std::size(kPatterns)][2];
  for (std::size_t i = 0; i < std::size(kPatterns); ++i) {
    for (const bool global : {true, false}) {
      pelmora::PatternMatcher& fixed_matcher = fixed_matchers[i][global ? 1 : 0];
      fixed_matcher.search(
          kPatterns[i].pattern, input,
          {.multiline = global, .global = global, .quote_marker = kPatterns[i].quote_marker});
      exercise(fixed_matcher);
    }
  }
  const std::size_t split = input.find('\0');
  if (split != std::string_view::npos) {
    // Reused as a caller's loop reuses one: it keeps its memory, but an invalid
    // pattern at the end of each run drops the compiled one, so that every run
    // starts alike, and frees within the run what the run allocated (else
    // libFuzzer runs the input again to look for a leak).
    static pelmora::PatternMatcher matcher;
    const std::string_view pattern = input.substr(0, split);
    std::string subject(input.substr(split + 1));
    const unsigned char bits = subject.empty() ? 0 : static_cast<unsigned char>(subject.front());
    // Long subjects take the machine-code path.
    if ((bits & 2) != 0 && !subject.empty()) {
      constexpr std::size_t kLongSubject = 9000;
      subject.reserve(2 * kLongSubject);
      while (subject.size() < kLongSubject) subject += subject;
      subject.resize(kLongSubject);
    }
    // A pattern the program did not write gets budgets for the whole search,
    // as a caller running such patterns would give it. Without the steps', a
    // pattern that spends just under the per-position bound at each of a long
    // subject's positions runs for minutes; without the memory's, one that
    // nests its repeats fills 64 MiB of frames, copying them at every step.
    matcher.search(pattern, subject,
                   {.case_sensitive = (bits & 1) != 0,
                    .multiline = (bits & 4) != 0,
                    .global = (bits & 8) == 0,
                    .quote_marker = (bits & 16) != 0,
                    .step_budget = kFuzzedPatternSteps,
                    .memory_budget_kib = kFuzzedPatternMemoryKib});
    exercise(matcher);
    if (matcher.search("(", "")) {
      std::abort();
    }
  }
  return 0;
}
