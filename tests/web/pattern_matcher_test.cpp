/*
 * Exercises PatternMatcher, a reusable search object. search() compiles a pattern under
 * SearchOptions and collects the matches in a subject. match_count, match_text, submatch_count,
 * submatch_text, pattern and replace then read that last result. The tests pin the defaults
 * (case-insensitive, multiline, global, dot stopping at line breaks), the quote marker,
 * character-wise matching of UTF-8 and how empty matches advance. They also check that step and
 * memory budgets end runaway backtracking as no match while search still returns true. Reads take
 * 1-based indices and give empty text or zero when out of range, after a failed compile or before
 * any search.
 */
#include "web/pattern_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

using namespace std::string_literals;

// Reads match_text for indices 1 through match_count, so an empty vector means no match.
std::vector<std::string> all_matches(const PatternMatcher& matcher) {
  std::vector<std::string> texts;
  for (int i = 1; i <= matcher.match_count(); ++i) texts.push_back(matcher.match_text(i));
  return texts;
}

// Fails the test if the pattern does not compile but still returns the (then empty) match list, so
// later checks see zero matches.
std::vector<std::string> search_all(std::string_view pattern, std::string_view subject,
                                    const SearchOptions& options = {}) {
  PatternMatcher matcher;
  EXPECT_TRUE(matcher.search(pattern, subject, options)) << pattern;
  return all_matches(matcher);
}

TEST(PatternMatcher, IgnoresCaseByDefaultAndKeepsTheSubjectsCase) {
  PatternMatcher matcher;
  // The pattern's uppercase BV matches the lowercase "bv" of the subject, and match_text returns
  // the subject's own spelling.
  ASSERT_TRUE(matcher.search("BV[0-9a-zA-Z]{10}", "https://www.example/video/bv1Tr5y347Ub?p=1"));
  EXPECT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.match_text(1), "bv1Tr5y347Ub");
  // The pattern still compiles with case_sensitive set, so search returns true: its result tells
  // whether the pattern is valid, not whether anything matched.
  ASSERT_TRUE(matcher.search("BV[0-9a-zA-Z]{10}", "bv1Tr5y347Ub", {.case_sensitive = true}));
  EXPECT_EQ(matcher.match_count(), 0);
}

TEST(PatternMatcher, InvalidPatternAndNoMatchReadAsEmpty) {
  PatternMatcher matcher;
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.pattern(), "");
  // An unbalanced group fails to compile; search returns false and the object reads as empty.
  EXPECT_FALSE(matcher.search("(ab", "ab"));
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.match_text(1), "");
  EXPECT_FALSE(matcher.search("\xff", "ab"));  // not UTF-8

  // A valid pattern that finds nothing returns true, and submatch_count reads 0 here although the
  // pattern has two groups.
  EXPECT_TRUE(matcher.search("(x)(y)", "ab"));
  EXPECT_EQ(matcher.match_count(), 0);
  EXPECT_EQ(matcher.submatch_count(), 0);
  EXPECT_EQ(matcher.submatch_text(1, 1), "");
  // Index 0 and negative indices count as out of range, like an index past match_count.
  EXPECT_EQ(matcher.match_text(0), "");
  EXPECT_EQ(matcher.match_text(-1), "");
}

TEST(PatternMatcher, GroupsByOneBasedIndex) {
  PatternMatcher matcher;
  // In "y x" the first match comes from the second alternative and the second match from the
  // first.
  ASSERT_TRUE(matcher.search("(x)|(y)", "y x"));
  ASSERT_EQ(matcher.match_count(), 2);
  EXPECT_EQ(matcher.submatch_count(), 2);
  EXPECT_EQ(matcher.submatch_text(1, 1), "");  // took no part
  EXPECT_EQ(matcher.submatch_text(1, 2), "y");
  EXPECT_EQ(matcher.submatch_text(2, 1), "x");
  // Group 3 does not exist, group 0 does not give the whole match, and match 3 is past the end;
  // each reads empty.
  EXPECT_EQ(matcher.submatch_text(2, 3), "");
  EXPECT_EQ(matcher.submatch_text(2, 0), "");
  EXPECT_EQ(matcher.submatch_text(3, 1), "");
}

TEST(PatternMatcher, QuoteMarker) {
  const std::string subject = R"(a "one" b "two")";
  // With quote_marker each #引号 in the pattern stands for a double quote, so the lazy group stops
  // at the next quote and each match includes both quotes.
  EXPECT_EQ(search_all("#引号(.+?)#引号", subject, {.quote_marker = true}),
            (std::vector<std::string>{"\"one\"", "\"two\""}));
  // Without quote_marker the marker is literal text, which this subject lacks; the next call shows
  // the marker matching itself.
  EXPECT_TRUE(search_all("#引号(.+?)#引号", subject).empty());
  EXPECT_EQ(search_all("#引号(.+?)#引号", "#引号x#引号"), std::vector<std::string>{"#引号x#引号"});

  PatternMatcher matcher;
  ASSERT_TRUE(matcher.search("tag_name#引号:#引号(.+?)#引号,#引号cover",
                             R"({"tag_name":"游戏","cover":"","tag_name":"音乐","cover":""})",
                             {.quote_marker = true}));
  // pattern() returns the pattern after the markers became quotes, not the text that was passed
  // in.
  EXPECT_EQ(matcher.pattern(), R"x(tag_name":"(.+?)","cover)x");
  ASSERT_EQ(matcher.match_count(), 2);
  EXPECT_EQ(matcher.submatch_text(1, 1), "游戏");
  EXPECT_EQ(matcher.submatch_text(2, 1), "音乐");
}

TEST(PatternMatcher, DotNeverCrossesALineBreak) {
  // Only a1b and a5b match: \n, \r and \r\n each stop the lazy dot before it reaches b.
  EXPECT_EQ(search_all("a(.+?)b", "a1b a2\nb a3\rb a4\r\nb a5b"),
            (std::vector<std::string>{"a1b", "a5b"}));
  // A class of \s and \S takes every character, so it crosses \r\n where dot cannot.
  EXPECT_EQ(search_all("a([\\s\\S]+?)b", "a\r\nb"), std::vector<std::string>{"a\r\nb"});
}

TEST(PatternMatcher, LineAnchors) {
  // Multiline is on by default and $ matches before \r\n as well as before \n, so one, two and
  // three each match.
  EXPECT_EQ(search_all("^\\w+$", "one\ntwo\r\nthree").size(), 3u);
  // With multiline off, ^ and $ only match at the ends of the whole subject, so neither line
  // matches alone.
  EXPECT_EQ(search_all("^\\w+$", "one\ntwo", {.multiline = false}).size(), 0u);
  // With multiline off, $ does not match before a final newline either.
  EXPECT_EQ(search_all("o$", "two\n", {.multiline = false}).size(), 0u);
}

TEST(PatternMatcher, WorksOnCharacters) {
  // The two CJK characters are six bytes, yet .{2} spans exactly them because the pattern counts
  // characters.
  EXPECT_EQ(search_all("^.{2}$", "中文"), std::vector<std::string>{"中文"});
  EXPECT_EQ(search_all("[^a]", "a中"), std::vector<std::string>{"中"});
  // \d+ takes 12 and leaves the CJK characters around it.
  EXPECT_EQ(search_all("\\d+", "第12集"), std::vector<std::string>{"12"});
  // Case folding reaches beyond ASCII: under the default case-insensitive search ä matches Ä.
  EXPECT_EQ(search_all("ä", "Ä"), std::vector<std::string>{"Ä"});
}

TEST(PatternMatcher, GlobalAndRepeatedSearches) {
  EXPECT_EQ(search_all("\\d", "1 2 3").size(), 3u);
  // With global off the search stops after the first match.
  EXPECT_EQ(search_all("\\d", "1 2 3", {.global = false}), std::vector<std::string>{"1"});

  PatternMatcher matcher;
  ASSERT_TRUE(matcher.search("(a)(b)", "ab ab ab"));
  // A new search replaces the whole previous result: match count, group count and pattern.
  ASSERT_TRUE(matcher.search("(c)", "c"));
  EXPECT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.submatch_count(), 1);
  EXPECT_EQ(matcher.submatch_text(1, 2), "");
  EXPECT_EQ(matcher.pattern(), "(c)");
  // A failed compile also drops the matches of the previous search.
  EXPECT_FALSE(matcher.search("(", "c"));
  EXPECT_EQ(matcher.match_count(), 0);
}

// One object keeps its compiled pattern: every search must still see the
// pattern, options and subject it is given, as a fresh object would.
TEST(PatternMatcher, ReusedObjectAnswersLikeAFreshOne) {
  struct Search {
    std::string pattern;
    std::string subject;
    SearchOptions options;
  };
  // Over 9000 characters, so from this entry on the machine-code path is in use, as the table's
  // note says.
  const std::string long_subject = std::string(9000, 'x') + "Ab\nab";
  const std::vector<Search> searches = {
      {"^ab", "x\nAb\nab", {}},
      {"^ab", "x\nAb\nab", {.case_sensitive = true}},
      {"^ab", "x\nAb\nab", {.multiline = false}},
      {"^ab", "ab\nab", {.multiline = false}},
      {"#引号(b)", "a\"b", {.quote_marker = true}},
      {"#引号(b)", "a\"b #引号b", {}},
      {"(a)|(b)", long_subject, {}},  // compiled to machine code from here on
      {"(a)|(b)", "ba", {.global = false}},
      {"(a)|(b)", "ba", {}},
      {"(", "ab", {}},
      {"(a)|(b)", "ab", {}},
  };
  // One object runs the entries in order, so what the previous entry left behind (another pattern,
  // other options, a failed compile, the machine-code path) must not leak into the next.
  PatternMatcher reused;
  for (const Search& s : searches) {
    // A new object per entry gives the reference answer.
    PatternMatcher fresh;
    const bool fresh_ok = fresh.search(s.pattern, s.subject, s.options);
    EXPECT_EQ(reused.search(s.pattern, s.subject, s.options), fresh_ok) << s.pattern;
    EXPECT_EQ(reused.pattern(), fresh.pattern());
    EXPECT_EQ(all_matches(reused), all_matches(fresh)) << s.pattern;
    ASSERT_EQ(reused.submatch_count(), fresh.submatch_count()) << s.pattern;
    for (int i = 1; i <= fresh.match_count(); ++i) {
      for (int g = 1; g <= fresh.submatch_count(); ++g)
        EXPECT_EQ(reused.submatch_text(i, g), fresh.submatch_text(i, g)) << s.pattern;
    }
    // replace is compared as well, since it works from the stored subject and matches.
    EXPECT_EQ(reused.replace("_"), fresh.replace("_"));
  }
}

TEST(PatternMatcher, EmptyMatchesAdvanceByOneCharacter) {
  // x* matches empty before each of the three characters and at the end: four matches.
  EXPECT_EQ(search_all("x*", "abc").size(), 4u);
  // Two characters give three empty matches (before, between, after), not the seven that six bytes
  // would give, because an empty match advances by a whole character.
  EXPECT_EQ(search_all("", "中文"), (std::vector<std::string>{"", "", ""}));
  // Traced: at 0 (b) a* matches empty, at 1 it takes "aa", at 3 (the end) it matches empty again:
  // three matches.
  EXPECT_EQ(search_all("a*", "baa"), (std::vector<std::string>{"", "aa", ""}));
  EXPECT_EQ(search_all("$", "a\r\nb\n").size(), 4u);
}

TEST(PatternMatcher, Replace) {
  PatternMatcher matcher;
  // Before any search, replace returns empty text.
  EXPECT_EQ(matcher.replace("x"), "");
  ASSERT_TRUE(matcher.search("(\\d)", "a1b2中3"));
  // The replacement is literal, so $1 is not expanded; each digit, including the one after 中, is
  // swapped in place.
  EXPECT_EQ(matcher.replace("<$1>"), "a<$1>b<$1>中<$1>");
  ASSERT_TRUE(matcher.search("\\d", "a1b2", {.global = false}));
  // The non-global search replaced only the first digit.
  EXPECT_EQ(matcher.replace(""), "ab2");
  ASSERT_TRUE(matcher.search("z", "a1b2"));
  // With no match, replace returns the subject unchanged.
  EXPECT_EQ(matcher.replace("y"), "a1b2");
}

TEST(PatternMatcher, CommentPatternTakesTenGroups) {
  const std::string xml =
      "<i><d p=\"12.5,1,25,16777215,1610000000,0,abc123,456,10\">第一条</d>\n"
      "<d p=\"3.0,5,25,255,1610000001,0,def,789,10\">second</d></i>";
  PatternMatcher matcher;
  // Nine comma-separated groups inside the quoted attribute plus the element text make ten.
  ASSERT_TRUE(matcher.search(
      "<d p=#引号(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?),(.+?)#引号>(.+?)</d>", xml,
      {.quote_marker = true}));
  ASSERT_EQ(matcher.match_count(), 2);
  EXPECT_EQ(matcher.submatch_count(), 10);
  EXPECT_EQ(matcher.submatch_text(1, 1), "12.5");
  // Group 10 is the element text, here in CJK.
  EXPECT_EQ(matcher.submatch_text(1, 10), "第一条");
  EXPECT_EQ(matcher.submatch_text(2, 2), "5");
}

TEST(PatternMatcher, LongSubjects) {
  // Long subjects take the compiled-to-machine-code path.
  std::string xml;
  // 2000 elements, each with its own index as the first field.
  for (int i = 0; i < 2000; ++i) xml += "<d p=\"" + std::to_string(i) + ",1\">弹幕" + "</d>\n";
  PatternMatcher matcher;
  ASSERT_TRUE(matcher.search("<d p=#引号(.+?),(.+?)#引号>(.+?)</d>", xml, {.quote_marker = true}));
  ASSERT_EQ(matcher.match_count(), 2000);
  // The first group of the last match is the index of the last element.
  EXPECT_EQ(matcher.submatch_text(2000, 1), "1999");

  // Deep enough to overflow the machine-code stack, so the interpreter finishes it.
  const std::string deep = std::string(40000, 'a') + "c";
  ASSERT_TRUE(matcher.search("(a|b)*c", deep));
  ASSERT_EQ(matcher.match_count(), 1);
  EXPECT_EQ(matcher.match_text(1).size(), deep.size());

  // (a+)+ followed by a $ that cannot match backtracks exponentially over 10000 a's; the search
  // ends as no match and still returns true.
  EXPECT_TRUE(matcher.search("(a+)+$", std::string(10000, 'a') + "!"));
  EXPECT_EQ(matcher.match_count(), 0);
}

TEST(PatternMatcher, InvalidUtf8SubjectIsSearchedSafely) {
  const std::string subject =
      "\xff\xfe"
      "abc\xe4\xb8"
      "中\xb8\xad"
      "abc\xf0";
  // The stray bytes form no character, yet both runs of abc are still found.
  EXPECT_EQ(search_all("abc", subject).size(), 2u);
  // The lone \xe4\xb8 before 中 and the \xb8\xad after it give no extra match of 中.
  EXPECT_EQ(search_all("中", subject), std::vector<std::string>{"中"});
  // These two only need to finish without crashing; their match counts are not fixed.
  EXPECT_NO_FATAL_FAILURE(search_all(".", subject));
  EXPECT_NO_FATAL_FAILURE(search_all("", subject));
}

TEST(PatternMatcher, HostileSubjectEndsAsNoMatch) {
  const std::string subject = std::string(40, 'a') + "!";
  PatternMatcher matcher;
  // Forty a's and a ! already make (a+)+$ backtrack past the bound; the outcome is no match, not a
  // failed search.
  EXPECT_TRUE(matcher.search("(a+)+$", subject));
  EXPECT_EQ(matcher.match_count(), 0);
  // Matches found before the runaway attempt stay.
  EXPECT_TRUE(matcher.search("x|(a+)+$", "x" + subject));
  EXPECT_EQ(all_matches(matcher), std::vector<std::string>{"x"});
  // (a|aa)+ splits 5000 a's in exponentially many ways before failing on the missing b or c.
  EXPECT_TRUE(matcher.search("(a|aa)+(?:b|c)", std::string(5000, 'a')));
  EXPECT_EQ(matcher.match_count(), 0);
}

TEST(PatternMatcher, AStepBudgetOfTheCallersEndsLongAttemptsSoonerForThatSearchOnly) {
  // The first attempts backtrack some hundred thousand steps before the match at the end.
  const std::string subject = std::string(16, 'a') + "!ab";
  PatternMatcher matcher;
  // With 1000 steps the attempts from the leading a's use up the budget before the attempt at "ab"
  // is reached.
  EXPECT_TRUE(matcher.search("(a+)+b", subject, {.step_budget = 1000}));
  EXPECT_EQ(matcher.match_count(), 0);
  // The small budget of the previous call did not stick: under the program's own bound this search
  // reaches "ab".
  EXPECT_TRUE(matcher.search("(a+)+b", subject));  // the program's bound again
  EXPECT_EQ(all_matches(matcher), std::vector<std::string>{"ab"});
  // Passing the budget again cuts the search short again.
  EXPECT_TRUE(matcher.search("(a+)+b", subject, {.step_budget = 1000}));
  EXPECT_EQ(matcher.match_count(), 0);
}

TEST(PatternMatcher, AStepBudgetCoversTheWholeSearchNotEachPosition) {
  // Every position of a run of a's backtracks a few thousand steps and fails;
  // a hundred runs together take far more than the budget, no one alone does.
  std::string hostile;
  // A hundred runs of ten a's, each ended by !, 1100 characters in all.
  for (int run = 0; run < 100; ++run) hostile += std::string(10, 'a') + "!";
  PatternMatcher matcher;
  // The budget acts the same whether or not the search goes on after a match.
  for (const bool global : {true, false}) {
    SCOPED_TRACE(global);
    EXPECT_TRUE(matcher.search("(a+)+b", hostile + "ab", {.global = global}));
    EXPECT_EQ(all_matches(matcher), std::vector<std::string>{"ab"});
    // 50 000 steps run out within the hundred failing runs, well before the final "ab".
    EXPECT_TRUE(
        matcher.search("(a+)+b", hostile + "ab", {.global = global, .step_budget = 50'000}));
    EXPECT_EQ(matcher.match_count(), 0);
  }
  // Matches found before the budget ran out stay; the spent budget is not
  // renewed for the next match.
  EXPECT_TRUE(matcher.search("(a+)+b", "ab" + hostile + "ab", {.step_budget = 50'000}));
  EXPECT_EQ(all_matches(matcher), std::vector<std::string>{"ab"});
  // A budget the search does not use up changes nothing.
  EXPECT_TRUE(matcher.search("(a+)+b", "ab" + hostile + "ab", {.step_budget = 100'000'000}));
  EXPECT_EQ(all_matches(matcher), (std::vector<std::string>{"ab", "ab"}));
}

TEST(PatternMatcher, AMemoryBudgetEndsASearchWhoseBacktrackingOutgrowsIt) {
  // Every repeat of the group leaves a way back, a frame held until the end.
  // Short subjects run in the interpreter; the long one outgrows the machine
  // code's stack and goes to the interpreter too.
  for (const int pairs : {1'000, 60'000}) {
    SCOPED_TRACE(pairs);
    std::string subject;
    for (int i = 0; i < pairs; ++i) subject += "ab";
    subject += "c";
    PatternMatcher matcher;
    EXPECT_TRUE(matcher.search("(?:a|b)*?c", subject));
    EXPECT_EQ(matcher.match_count(), 1);
    // The frames the last search grew do not count against a smaller budget.
    EXPECT_TRUE(matcher.search("(?:a|b)*?c", subject, {.memory_budget_kib = 64}));
    EXPECT_EQ(matcher.match_count(), 0);
    EXPECT_TRUE(matcher.search("(?:a|b)*?c", subject));  // the program's bound again
    EXPECT_EQ(matcher.match_count(), 1);
  }
}

}  // namespace
}  // namespace pelmora
