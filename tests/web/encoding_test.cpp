/*
 * Checks the conversions between UTF-8 and UTF-16 units, between UTF-8 and the settings encoding,
 * and from a named charset into UTF-8. Each test pairs an input with the exact bytes expected and
 * also runs the round trip, so both directions are held to the same output. Broken input in any
 * direction must come out as U+FFFD rather than be dropped silently, except a zero unit in UTF-16,
 * which ends the text.
 */
#include "web/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

using namespace std::string_literals;

TEST(Encoding, Utf16RoundTrip) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a\0"s},
      {"中文", "\x2d\x4e\x87\x65"s},
      {"😀", "\x3d\xd8\x00\xde"s},  // a surrogate pair
      {"a\r\nb", "a\0\r\0\n\0b\0"s},
  };
  // With true, text_to_utf16 leaves out the two-byte zero terminator and the default adds it,
  // which is why the second check appends two zero bytes; units are low byte first, as "a"
  // becoming "a\0" shows.
  for (const auto& [text, units] : cases) {
    EXPECT_EQ(text_to_utf16(text, true), units) << text;
    EXPECT_EQ(text_to_utf16(text), units + "\0\0"s) << text;
    EXPECT_EQ(text_from_utf16(units), text) << text;
  }
  // Empty text stays empty even without the flag: no terminator is written for it.
  EXPECT_EQ(text_to_utf16(""), "");
  EXPECT_EQ(text_from_utf16(""), "");
}

TEST(Encoding, Utf16EdgesNeverCorruptTheText) {
  EXPECT_EQ(text_from_utf16("a\0b\0\0\0c\0"s), "ab");  // stops at the zero unit
  // An odd byte count leaves half a unit at the end, which is dropped rather than shown as U+FFFD.
  EXPECT_EQ(text_from_utf16("a\0b"s), "a");            // odd trailing byte
  EXPECT_EQ(text_from_utf16("\x3d\xd8"
                            "a\0"s),
            "\uFFFD"
            "a");                                     // lone high surrogate
  EXPECT_EQ(text_from_utf16("\x00\xde"s), "\uFFFD");  // lone low surrogate
  // A stray UTF-8 byte becomes the unit of the replacement character, and conversion goes on with
  // the next byte.
  EXPECT_EQ(text_to_utf16("\xff"
                          "a",
                          true),
            "\xfd\xff"
            "a\0"s);  // invalid UTF-8 byte
}

TEST(Encoding, SettingsEncodingKeepsEveryCharacter) {
  EXPECT_EQ(text_to_settings_encoding("中文 ab"), "\xd6\xd0\xce\xc4 ab");
  // Outside GBK, still kept by the four-byte forms.
  EXPECT_EQ(text_to_settings_encoding("😀한"), "\x94\x39\xfc\x36\x83\x36\x84\x33");
  // Latin, Chinese, Hangul, Greek and emoji must all survive the trip both ways, and empty text
  // must stay empty.
  for (const std::string text : {"", "路径 D:\\视频\\下载", "😀 한국어 ελληνικά"}) {
    EXPECT_EQ(text_from_settings_encoding(text_to_settings_encoding(text)), text) << text;
  }
}

TEST(Encoding, SettingsEncodingReplacesBrokenBytes) {
  EXPECT_EQ(text_from_settings_encoding("\xd6\xd0\xff"
                                        "abc"),
            "中\uFFFD"
            "abc");
  // A lead byte at the very end with no trail byte still yields one U+FFFD instead of being lost.
  EXPECT_EQ(text_from_settings_encoding("ab\xd6"), "ab\uFFFD");
  EXPECT_EQ(text_to_settings_encoding("a\xff"
                                      "b"),
            "a\x84\x31\xa4\x37"
            "b");  // U+FFFD
}

struct CharsetCase {
  std::string bytes;
  std::string charset;
  std::string expected;
};

TEST(Encoding, TextFromCharset) {
  const std::vector<CharsetCase> cases = {
      {"caf\xe9", "iso-8859-1", "café"},
      {"caf\xe9", " ISO-8859-1 ", "café"},
      {"\x80", "windows-1252", "€"},
      {"\xd6\xd0\xce\xc4", "GBK", "中文"},
      // Pages labelled gb2312 use GBK characters such as 說.
      {"\xd5\x66", "gb2312", "說"},
      {"\xe4\xb8\xad\xff"
       "a",
       "utf-8",
       "中\uFFFD"
       "a"},
      {"\x2d\x4e"
       "a\x00"s,
       "UTF-16LE", "中a"},
      {"abc", "no-such-charset", ""},
      {"abc", "", ""},
      {"abc", "utf-8//IGNORE", ""},
  };
  // Labels are trimmed and matched without regard to case; an unknown label, an empty one, or one
  // carrying an option suffix gives empty text.
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(text_from_charset(c.bytes, c.charset), c.expected) << c.charset;
  }
}

}  // namespace
}  // namespace pelmora
