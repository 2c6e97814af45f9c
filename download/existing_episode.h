// An episode already in the library for a part, whichever container it was
// joined into: its MP4 or Matroska file (EpisodeFiles) that opens as media,
// with the stream choice recorded in it (none for a file of the single-file
// address, or one from elsewhere). Blocking (opens the file), any thread.
#pragma once

#include <optional>
#include <string>

#include "library/library_layout.h"
#include "service/stream_choice.h"

namespace pelmora {

struct ExistingEpisode {
  std::string path;                    // empty: no episode opens there
  std::optional<StreamChoice> choice;  // what it was downloaded as, when recorded
  std::string description;             // of the choice, or the file's picture size
};

ExistingEpisode find_existing_episode(const EpisodeFiles& episode);

}  // namespace pelmora
