/*
 * Reads and writes INI text the way the Windows profile functions do. The constructor splits the
 * text into lines_ and records the header lines in headers_. find_section() and find_key() walk
 * these to locate an entry, and value() and set_value() build on them. set_value() keeps headers_
 * in step when it inserts a line. read_profile_file() and write_profile_file() convert between
 * disk bytes and program text in the settings encoding, the writer going through a temporary file
 * and a rename.
 */
#include "ui/profile_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "web/encoding.h"
#include "web/utf8.h"

namespace pelmora {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos)
    return {};
  std::size_t end = text.find_last_not_of(kBlanks);
  return text.substr(begin, end - begin + 1);
}

bool is_header(std::string_view line) {
  std::string_view trimmed = trim(line);
  return !trimmed.empty() && trimmed.front() == '[';
}

std::string_view header_name(std::string_view line) {
  std::string_view trimmed = trim(line);
  trimmed.remove_prefix(1);
  // A header without ']' takes the rest of the line as its name, so "[main" names main.
  return trim(trimmed.substr(0, trimmed.find(']')));
}

// Key of a "key=value" line; false for lines without "=".
bool split_entry(std::string_view line, std::string_view& key, std::string_view& value) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos)
    return false;
  key = trim(line.substr(0, equals));
  // The value is left untrimmed here; only the key is compared, and value() trims what it returns.
  value = line.substr(equals + 1);
  return true;
}

std::string one_line(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  return line;
}

// A value that reading would change (blanks at its ends, which are trimmed,
// or enclosing quotes, which are removed) goes between quotes: the reading
// removes exactly that pair, here and in the Windows profile functions.
std::string as_written(std::string value) {
  const bool blank_end = !value.empty() && (kBlanks.find(value.front()) != std::string::npos ||
                                            kBlanks.find(value.back()) != std::string::npos);
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  // For example, " a" is written as "\" a\"" and "\"x\"" as "\"\"x\"\"", while "a b" is written as
  // it is.
  return blank_end || quoted ? '"' + value + '"' : value;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      // An interrupted write is retried, and a short write continues from where it stopped.
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string_view cut_to_value_limit(std::string_view text) {
  int width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // next_code_point moves next past one character, so the cut never splits a multibyte
    // character. With the limit 10239, 10238 ASCII bytes followed by a Chinese character stop
    // before it, since 10238 + 2 > 10239.
    int step = next_code_point(text, next) < 0x80 ? 1 : 2;
    if (width + step > kProfileValueLimit)
      break;
    width += step;
    pos = next;
  }
  return text.substr(0, pos);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Bytes of 0x80 and above are compared as they are, so names outside ASCII must match exactly.
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

ProfileFile::ProfileFile(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(begin));
      break;
    }
    lines_.emplace_back(text.substr(begin, end - begin));
    // CR LF ends one line and a lone CR or LF ends one each, so "a\r\rb" gives a, an empty line
    // and b. A final line end adds no empty last line.
    begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  // A saved file cannot hold them (see write_profile_file): a value read with
  // one would change at the next save.
  for (std::string& line : lines_) std::erase(line, '\0');
  // Headers are found after the zero bytes are gone, so the indices match the stored lines.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (is_header(lines_[i]))
      headers_.push_back(i);
  }
}

bool ProfileFile::find_section(std::string_view section, SectionSpan& span) const {
  for (std::size_t h = 0; h < headers_.size(); ++h) {
    if (!equal_ignoring_ascii_case(header_name(lines_[headers_[h]]), section))
      continue;
    span.header = headers_[h];
    // A section runs up to the next header. A repeated section name later in the file is never
    // reached, because the first match returns.
    span.end = h + 1 < headers_.size() ? headers_[h + 1] : lines_.size();
    return true;
  }
  return false;
}

std::size_t ProfileFile::find_key(const SectionSpan& span, std::string_view key) const {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    std::string_view name, value;
    // Lines without '=' in a section, such as comments, are passed over.
    if (split_entry(lines_[i], name, value) && equal_ignoring_ascii_case(name, key))
      return i;
  }
  return lines_.size();
}

std::string ProfileFile::value(std::string_view section, std::string_view key) const {
  SectionSpan span;
  if (!find_section(section, span))
    return {};
  std::size_t line = find_key(span, key);
  if (line == lines_.size())
    return {};
  std::string_view name, value;
  split_entry(lines_[line], name, value);
  value = trim(value);
  // Quotes are checked only after trimming, and only one pair is removed: "\"\"x\"\"" gives
  // "\"x\"", which undoes as_written.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(cut_to_value_limit(value));
}

void ProfileFile::set_value(std::string_view section, std::string_view key,
                            std::string_view value) {
  std::string entry = std::string(key) + "=" + as_written(one_line(value));
  SectionSpan span;
  if (!find_section(section, span)) {
    // The new header's index is the size before the push, so headers_ stays ascending.
    headers_.push_back(lines_.size());
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(entry));
    return;
  }
  std::size_t line = find_key(span, key);
  if (line != lines_.size()) {
    lines_[line] = std::move(entry);
    return;
  }
  // New keys go after the section's last entry, before any blank lines.
  std::size_t insert_at = span.end;
  while (insert_at > span.header + 1 && trim(lines_[insert_at - 1]).empty()) --insert_at;
  // For a section holding "k=1", a blank line and then the next header, span.end is that header's
  // index. The loop steps back over the blank, and the entry lands right after "k=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(entry));
  // Each header at or after the inserted line moves down by one; headers before it keep their
  // index.
  for (std::size_t& header : headers_) {
    if (header >= insert_at)
      ++header;
  }
}

std::string ProfileFile::text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

ProfileFile read_profile_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty profile, not an error.
  if (!in)
    return ProfileFile();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ProfileFile(text_from_settings_encoding(bytes));
}

bool write_profile_file(const std::string& path, const ProfileFile& profile) {
  std::string text = profile.text();
  // A zero byte would end the conversion early and drop the rest of the file.
  std::erase(text, '\0');
  Bytes bytes = text_to_settings_encoding(text);
  // A non-empty text that converts to no bytes counts as a failure, and nothing is written.
  if (bytes.empty() && !text.empty())
    return false;

  std::string temp = path + ".XXXXXX";
  // The unique name sits beside the target, so the rename stays on one file system; O_CLOEXEC
  // keeps the descriptor out of child processes.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  // mkostemp creates the file for its owner only; say so in case that changes.
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  // close runs even after a failed step so the descriptor is never leaked, and its own result
  // counts too.
  ok = ::close(fd) == 0 && ok;
  if (ok)
    ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}

}  // namespace pelmora
