// File and folder names of the library. A name may have at most 255 bytes on
// the file systems the library lives on; longer names are shortened at a
// character boundary, keeping the part that tells files apart (the "S1E<k>"
// suffix and the extension).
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

// Name of the files of part k without extension: cleaned part name (its
// season-episode patterns broken up) + "S1E" + k, leaving room for a
// four-byte extension (".mp4", ".ass", ".xml", ".nfo"). The "S1E<k>" is then
// the first pattern of the name: nothing before it matches, and a match
// cannot reach into it, as it starts with an "S".
std::string episode_stem(std::string_view part_name, int k);

// The name earlier versions gave the same part: the cleaned part name as it
// is + "S1E" + k. It differs from episode_stem only when the part name holds
// a season-episode pattern.
std::string earlier_episode_stem(std::string_view part_name, int k);

// Folder name of a title: cleaned with digits as Chinese numerals; the BV id
// when nothing is left.
std::string series_folder_name(std::string_view title, std::string_view bvid);

// Folder name of a title for a video whose plain folder belongs to another
// video: series_folder_name + " [" + the BV id as it is + "]", the title part
// shortened so that the id stays whole.
std::string series_folder_name_with_id(std::string_view title, std::string_view bvid);

}  // namespace pelmora
