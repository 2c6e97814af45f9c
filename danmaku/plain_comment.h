// The shape the service writes almost every comment element in:
// <d p="...">text</d>, with no reference, markup, line break, tab or other
// control byte in the value or the text, and a text that is empty or more
// than spaces. For such an element the XML parser would give exactly these
// bytes as the p value and the text, so they are used where they lie; the
// parser reads every other element. Any thread; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmora {

struct PlainComment {
  // Commas of the p value that are looked for: a comment has at least eight
  // fields, and the first seven commas bound the fields that are read.
  static constexpr std::size_t kCommas = 7;

  std::size_t size = 0;  // bytes of the whole element, "</d>" included
  std::string_view p;
  std::string_view text;
  // Offsets into `p` of its first commas; `comma_count` of them were found.
  std::array<std::uint32_t, kCommas> commas{};
  std::size_t comma_count = 0;
  // The text holds a byte that is not shown as it is ('.' or '?').
  bool text_marks = false;
};

// Reads the element at the start of `bytes` (the rest of the file may
// follow it) in one pass. False when it does not start there, is not plain
// or does not end within `bytes`.
bool read_plain_comment(std::string_view bytes, PlainComment& comment);

}  // namespace pelmora
