// An INI profile file read and written the way the Windows profile functions
// do, so a settings file stays readable by both: sections in square brackets,
// key=value lines, CR LF line ends, the settings encoding (GB18030) on disk.
// Not thread-safe; one object per load or save.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// A value is read into a buffer of 10 240 bytes; at most this many GBK bytes
// of it come back.
inline constexpr int kProfileValueLimit = 10239;

// The longest prefix of `text` whose GBK width (ASCII 1, any other character
// 2) stays within kProfileValueLimit, in whole characters: what value() gives
// back of a longer value.
std::string_view cut_to_value_limit(std::string_view text);

class ProfileFile {
 public:
  ProfileFile() = default;
  // Program text of a whole file; LF, CR LF and lone CR all end a line.
  // Zero bytes are dropped.
  explicit ProfileFile(std::string_view text);

  // Value of the first matching key in the first matching section (names
  // compared without regard to ASCII case): spaces and tabs trimmed at both
  // ends, one pair of enclosing double quotes removed, cut to
  // kProfileValueLimit GBK bytes at a character boundary. Empty when missing.
  std::string value(std::string_view section, std::string_view key) const;

  // Replaces the value of an existing key in place, or adds the key after
  // the last entry of its section, or adds the section at the end. A value is
  // one line: any CR or LF in it is written as a space. A value with a blank
  // at either end, or in quotes, is written in one more pair of quotes, so
  // that value() gives it back as it was.
  void set_value(std::string_view section, std::string_view key, std::string_view value);

  // The whole file as program text, every line ended by CR LF.
  std::string text() const;

 private:
  struct SectionSpan {
    std::size_t header = 0;  // index of the "[name]" line
    std::size_t end = 0;     // one past its last line
  };
  bool find_section(std::string_view section, SectionSpan& span) const;
  // Index of the key's line inside the span; lines_.size() when absent.
  std::size_t find_key(const SectionSpan& span, std::string_view key) const;

  std::vector<std::string> lines_;
  // Indices of the "[name]" lines in order: a lookup passes over the headers
  // only, not over every line of every section before its own.
  std::vector<std::size_t> headers_;
};

// Reads and decodes a profile file; an empty profile when it is missing or
// unreadable.
ProfileFile read_profile_file(const std::string& path);

// Writes the profile through a temporary file in the same folder and a
// rename, so a failed write never leaves half a file. The file is readable
// and writable by its owner only. False when anything failed.
bool write_profile_file(const std::string& path, const ProfileFile& profile);

// Whether two names are equal without regard to ASCII letter case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace pelmora
