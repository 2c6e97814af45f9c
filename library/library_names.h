// The text rules of the library's names (the names themselves are
// library_layout.h's). A name may have at most 255 bytes on the file systems
// the library lives on; longer names are shortened at a character boundary,
// keeping the part that tells files apart (such as the "S1E<k>" suffix and
// the extension).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::size_t kNameByteLimit = 255;

// `name` + `suffix`, with `name` cut at a UTF-8 character boundary so that
// the result has at most `limit` bytes.
std::string fit_name(std::string_view name, std::string_view suffix,
                     std::size_t limit = kNameByteLimit);

// A name in which no season-episode pattern is left: Emby and Jellyfin take
// the first "S<digits>", then any of space . _ - [ ], then "E<digits>"
// (either letter case) in an episode's file name as its season and episode,
// so each such "S" is parted from its digits by a space ("PS5E3" becomes
// "PS 5E3"). A name without one is returned as it is.
std::string without_episode_pattern(std::string_view name);

}  // namespace pelmora
