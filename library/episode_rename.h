// Episodes named by earlier versions (LibraryLayout::earlier_episode_stems):
// today's layout broke up season-episode patterns, so a part named
// "PS5E3测评" gave "PS5E3测评S1E4.mp4", which the media servers read as
// season 5 episode 3. When such a video is added again, its episode files
// (.mp4, .nfo, .ass and .xml: EpisodeFiles::renamed_files) move to the names
// of today's stem, so the download finds its file in place and the servers
// read the episode right.
//
// A file moves only onto a free name: one that is there already is never
// replaced, and the old file then stays as it is. Partial downloads (.part)
// are left alone: another process may be writing one under its lock.
// Blocking file work; any thread may call it. Never throws.
#pragma once

#include <string>

#include "library/library_layout.h"

namespace pelmora {

// Moves the files of `part` of `video` in `folder` (no trailing "/") from
// the stems earlier versions gave it to `layout`'s; the number of files moved
// (0 when the names agree).
int rename_earlier_episode(const std::string& folder, const LibraryLayout& layout,
                           const VideoNaming& video, const PartNaming& part);

}  // namespace pelmora
