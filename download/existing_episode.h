// An episode already in the library for a part, whichever container it was
// joined into: "<stem>.mp4" or "<stem>.mkv" that opens as media, with the
// stream choice recorded in it (none for a file of the single-file address,
// or one from elsewhere). Blocking (opens the file), any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/stream_choice.h"

namespace pelmora {

struct ExistingEpisode {
  std::string path;                    // empty: no episode opens there
  std::optional<StreamChoice> choice;  // what it was downloaded as, when recorded
  std::string description;             // of the choice, or the file's picture size
};

ExistingEpisode find_existing_episode(std::string_view episode_stem);

// The episode's path without its extension ("a/b.mp4" gives "a/b").
std::string path_without_extension(std::string_view video_path);

}  // namespace pelmora
