/*
 * Splits the text at every code point found in kLinkCuts and classifies each piece between cuts. A
 * piece is kept when it classifies as some link kind and its kind and payload were not seen
 * before.
 */
#include "app/links_in_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "service/link_classifier.h"
#include "web/utf8.h"

namespace pelmora {

namespace {

// White space, and the punctuation that stands around links in messages.
constexpr std::u32string_view kLinkCuts =
    U" \t\r\n\f\v\"<>\u00A0\u3000，。、；：！？“”‘’（）《》【】「」";

}  // namespace

std::vector<std::string> links_in_text(std::string_view text, const ServiceHosts& hosts) {
  std::vector<std::string> links;
  std::vector<std::pair<LinkKind, std::string>> seen;
  std::size_t pos = 0;
  std::size_t start = 0;
  // take classifies text from start up to end and ignores empty pieces, so a run of cut characters
  // adds nothing.
  const auto take = [&](std::size_t end) {
    if (end > start) {
      const std::string_view piece = text.substr(start, end - start);
      LinkClassification found = classify_link(piece, hosts);
      std::pair<LinkKind, std::string> key{found.kind, std::move(found.payload)};
      if (key.first != LinkKind::Unrecognised &&
          std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(std::move(key));
        links.emplace_back(piece);
      }
    }
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    // next_code_point moves pos past one code point while at keeps its first byte, so the piece
    // ends just before the cut and the next piece starts after it.
    if (kLinkCuts.find(next_code_point(text, pos)) != std::u32string_view::npos) {
      take(at);
      start = pos;
    }
  }
  take(text.size());
  return links;
}

}  // namespace pelmora
