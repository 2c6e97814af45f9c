/*
 * Handles cookie texts as item lists: cookie_items splits on "; ", cookie_name takes the part
 * before "=", join_items rejoins. merge_cookies lets new items win by name, then drops deleted
 * ones and exact repeats; response_cookies gathers the name=value part of Set-Cookie lines.
 */
#include "web/cookies.h"

#include <algorithm>
#include <vector>

#include "web/http_headers.h"
#include "web/http_text.h"

namespace pelmora {

namespace {

constexpr std::string_view kSeparator = "; ";
constexpr std::string_view kDeletedSuffix = "=deleted";

// Items of a cookie text; the empty item a trailing ";" leaves is dropped.
std::vector<std::string> cookie_items(std::string_view text) {
  std::string trimmed(trim_spaces(text));
  // The added space lets the split see a final "; " and yield an empty piece that is dropped; e.g.
  // "a=1; b=2;" gives {"a=1", "b=2"}.
  if (!trimmed.empty() && trimmed.back() == ';')
    trimmed += ' ';
  std::vector<std::string> items;
  for (std::string_view piece : split_text(trimmed, kSeparator)) {
    piece = trim_spaces(piece);
    if (!piece.empty())
      items.emplace_back(piece);
  }
  return items;
}

std::string_view cookie_name(std::string_view item) {
  return trim_spaces(item.substr(0, item.find('=')));
}

std::string join_items(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty())
      out += kSeparator;
    out += item;
  }
  return out;
}

}  // namespace

std::string merge_cookies(std::string& old_cookies, std::string_view new_cookies) {
  std::vector<std::string> merged = cookie_items(new_cookies);
  // Old items go after all new ones; e.g. old "a=1; b=2" with new "a=3" gives "a=3; b=2".
  for (std::string& item : cookie_items(old_cookies)) {
    bool named = std::any_of(merged.begin(), merged.end(), [&](const std::string& kept) {
      return cookie_name(kept) == cookie_name(item);
    });
    if (!named)
      merged.push_back(std::move(item));
  }
  // A cookie the server deleted disappears; exact repeats are kept once.
  std::vector<std::string> result;
  for (std::string& item : merged) {
    if (std::string_view(item).ends_with(kDeletedSuffix))
      continue;
    if (std::find(result.begin(), result.end(), item) != result.end())
      continue;
    result.push_back(std::move(item));
  }
  old_cookies = join_items(result);
  return old_cookies;
}

std::string response_cookies(std::string_view returned_headers) {
  std::vector<std::string> items;
  for (std::string_view line : split_text(returned_headers, "\r\n")) {
    // Header names ignore letter case on the wire ("set-cookie" is common).
    if (!equals_ignore_case(header_name(line), "Set-Cookie"))
      continue;
    std::string value = header_value(line);
    // Only the text before the first ';' is kept, dropping attributes such as Path or Expires.
    std::string_view pair = trim_spaces(std::string_view(value).substr(0, value.find(';')));
    if (!pair.empty())
      items.emplace_back(pair);
  }
  return join_items(items);
}

std::string cookie_text_to_send(std::string_view cookies) {
  std::string out(cookies);
  constexpr std::string_view kPrefix = "Cookie:";
  std::size_t at = 0;
  // The search resumes at the same offset because erasing shifts the rest left; every occurrence
  // goes, e.g. "cookie: a=1" gives " a=1".
  while ((at = find_ignore_case(out, kPrefix, at)) != std::string::npos)
    out.erase(at, kPrefix.size());
  return out;
}

}  // namespace pelmora
