#include "library/library_names.h"

namespace pelmora {

namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool is_digit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (is_digit(text, at)) ++at;
  return at;
}

bool is_pattern_separator(char c) {
  return c == ' ' || c == '.' || c == '_' || c == '-' || c == '[' || c == ']';
}

// Whether a season-episode pattern starts at `at`.
bool pattern_at(std::string_view text, std::size_t at) {
  if ((text[at] != 'S' && text[at] != 's') || !is_digit(text, at + 1))
    return false;
  std::size_t pos = skip_digits(text, at + 1);
  while (pos < text.size() && is_pattern_separator(text[pos])) ++pos;
  return pos < text.size() && (text[pos] == 'E' || text[pos] == 'e') && is_digit(text, pos + 1);
}

}  // namespace

std::string fit_name(std::string_view name, std::string_view suffix, std::size_t limit) {
  if (suffix.size() >= limit)
    return std::string(suffix.substr(0, limit));
  std::size_t keep = name.size();
  if (keep + suffix.size() > limit) {
    keep = limit - suffix.size();
    while (keep > 0 && is_continuation_byte(name[keep])) --keep;
  }
  std::string out(name.substr(0, keep));
  out += suffix;
  return out;
}

std::string without_episode_pattern(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  // One pass is enough: the space added after an "S" gives no digit an "S"
  // before it, so it can start no new pattern.
  for (std::size_t at = 0; at < name.size(); ++at) {
    out += name[at];
    if (pattern_at(name, at))
      out += ' ';
  }
  return out;
}

}  // namespace pelmora
