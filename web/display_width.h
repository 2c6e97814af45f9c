// How many terminal columns UTF-8 text takes, as a terminal draws it (the
// idea of wcwidth, without depending on the process's locale): East Asian
// Wide and Fullwidth characters (CJK ideographs, kana, Hangul syllables,
// fullwidth forms, emoji shown as pictures) take two columns; combining
// marks, zero-width and invisible format characters and control characters
// none; everything else one. Characters a terminal may draw either way (the
// East Asian Ambiguous ones such as "…") count as one, so text meant to fit
// is better kept free of them. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

int display_width(char32_t code_point);
int display_width(std::string_view text);

// The longest start of `text`, in whole characters, at most `columns` wide.
std::string cut_to_width(std::string_view text, int columns);
// `text` when it fits `columns`, else its start cut so that "..." follows
// within `columns`.
std::string fit_to_width(std::string_view text, int columns);
// `text` with spaces added to make it `columns` wide (never cut).
std::string pad_to_width(std::string_view text, int columns);

// Text as it may go to a terminal: control characters (which could move the
// cursor or start an escape sequence) become spaces; bytes that are no UTF-8
// become U+FFFD.
std::string printable_text(std::string_view text);

}  // namespace pelmora
