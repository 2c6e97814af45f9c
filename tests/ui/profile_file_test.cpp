/*
 * Checks ProfileFile, a reader and writer for INI-style text. value looks up a key in a section:
 * names match ignoring ASCII case, surrounding blanks are trimmed, and one pair of enclosing
 * quotes is removed. set_value writes so that reading gives the same text back. Long values are
 * cut at a byte limit without splitting a character. Edits keep the rest of the file where it was,
 * comments and blank lines included.
 */
#include "ui/profile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmora {
namespace {

struct ReadCase {
  const char* what;
  std::string file;
  std::string section;
  std::string key;
  std::string expected;
};

TEST(ProfileFile, ReadsValuesLikeTheProfileFunctions) {
  // Quotes come off only when they enclose the whole trimmed value. ""v"" loses one pair, while
  // "v" w and a lone quote stay as they are.
  const std::vector<ReadCase> cases = {
      {"plain", "[a]\r\nk=v\r\n", "a", "k", "v"},
      {"spaces and tabs trimmed", "[a]\r\nk = \t v w \t\r\n", "a", "k", "v w"},
      {"key trimmed", "[a]\r\n  k  =v\r\n", "a", "k", "v"},
      {"section name padded", "  [ a ]  \r\nk=v\r\n", "a", "k", "v"},
      {"one pair of quotes removed", "[a]\r\nk=\"\"v\"\"\r\n", "a", "k", "\"v\""},
      {"quotes inside trimmed value", "[a]\r\nk=  \"v\"  \r\n", "a", "k", "v"},
      {"quotes not enclosing", "[a]\r\nk=\"v\" w\r\n", "a", "k", "\"v\" w"},
      {"lone quote kept", "[a]\r\nk=\"\r\n", "a", "k", "\""},
      {"section ignores ASCII case", "[Emby]\r\nk=v\r\n", "eMBY", "k", "v"},
      {"key ignores ASCII case", "[编辑框]\r\n编辑框_EMBY_url=v\r\n", "编辑框", "编辑框_emby_URL",
       "v"},
      {"first duplicate key wins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
      {"first duplicate section wins", "[a]\r\nx=1\r\n[a]\r\nk=2\r\n", "a", "k", ""},
      {"key of another section", "[a]\r\n[b]\r\nk=v\r\n", "a", "k", ""},
      {"missing section", "[a]\r\nk=v\r\n", "b", "k", ""},
      {"keys before any section", "k=v\r\n[a]\r\n", "a", "k", ""},
      {"LF line ends", "[a]\nk=v\nm=w\n", "a", "m", "w"},
      {"lone CR line ends", "[a]\rk=v\rm=w", "a", "m", "w"},
      {"equals sign in value", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
      {"line without equals is no key", "[a]\r\nk\r\nk=v\r\n", "a", "k", "v"},
      // A save drops them, so a value must not hold them before one either.
      {"zero bytes dropped", std::string("[a]\r\nk=x\0y\r\n", 12), "a", "k", "xy"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ProfileFile(c.file).value(c.section, c.key), c.expected) << c.what;
  }
}

TEST(ProfileFile, CutsLongValuesAtWholeCharacters) {
  const auto read_back = [](const std::string& value) {
    return ProfileFile("[a]\r\nk=" + value + "\r\n").value("a", "k");
  };
  EXPECT_EQ(read_back(std::string(10239, 'x')).size(), 10239u);
  // Values are kept to 10239 bytes, so one byte more and the last byte is cut.
  EXPECT_EQ(read_back(std::string(10240, 'x')), std::string(10239, 'x'));
  // 5120 two-byte characters are 10 240 GBK bytes: the last one does not fit.
  std::string chinese;
  for (int i = 0; i < 5120; ++i) chinese += "字";
  EXPECT_EQ(read_back(chinese), chinese.substr(0, 5119 * 3));
  // With the leading x, 1 + 5119 × 2 = 10239 bytes still fit, and the next character would go
  // over.
  EXPECT_EQ(read_back("x" + chinese), "x" + chinese.substr(0, 5119 * 3));
}

TEST(ProfileFile, ValuesComeBackAsTheyWereWritten) {
  struct WriteCase {
    std::string value;
    std::string line;  // as written
  };
  // Values with leading or trailing blanks, or already enclosed in a pair of quotes, are written
  // inside quotes, so the reader's trimming and unquoting give them back. Line breaks become
  // spaces.
  const std::vector<WriteCase> cases = {
      {"v w", "k=v w"},     {"", "k="},         {"  /媒体/带空格  ", "k=\"  /媒体/带空格  \""},
      {"\tv", "k=\"\tv\""}, {"v ", "k=\"v \""}, {"\"v\"", "k=\"\"v\"\""},
      {"\"v", "k=\"v"},     {"\"", "k=\""},     {"a\nb\r", "k=\"a b \""},
  };
  for (const WriteCase& c : cases) {
    ProfileFile profile;
    profile.set_value("a", "k", c.value);
    EXPECT_EQ(profile.text(), "[a]\r\n" + c.line + "\r\n") << c.value;
    std::string expected = c.value;
    std::replace(expected.begin(), expected.end(), '\n', ' ');
    std::replace(expected.begin(), expected.end(), '\r', ' ');
    EXPECT_EQ(ProfileFile(profile.text()).value("a", "k"), expected) << c.value;
  }
}

TEST(ProfileFile, WritesKeysInPlaceOrAtTheEndOfTheirSection) {
  ProfileFile profile("; note\r\n[a]\r\nk=1\r\nm=2\r\n\r\n[b]\r\nz=9\r\n");
  // The key's letter case in the file becomes the one last written, giving K=10 in the expected
  // text.
  profile.set_value("A", "K", "10");    // replaced in place
  profile.set_value("a", "n", "3");     // after the last entry, before the blank line
  profile.set_value("c", "q", "x\ny");  // new section at the end; a value stays one line
  // The sections after a grown one are still found where they now are.
  EXPECT_EQ(profile.value("b", "z"), "9");
  profile.set_value("b", "y", "8");
  profile.set_value("c", "r", "7");
  EXPECT_EQ(profile.value("c", "q"), "x y");
  EXPECT_EQ(profile.text(),
            "; note\r\n[a]\r\nK=10\r\nm=2\r\nn=3\r\n\r\n[b]\r\nz=9\r\ny=8\r\n"
            "[c]\r\nq=x y\r\nr=7\r\n");
  // The key stored as K still reads back under the lower-case name.
  EXPECT_EQ(ProfileFile(profile.text()).value("a", "k"), "10");
}

}  // namespace
}  // namespace pelmora
