// Which folder a video's series goes into. A series folder belongs to one
// video: the one its tvshow.nfo names (<uniqueid type="bilibili">). A video
// takes the folder its layout names (library_layout.h; today's: its title)
// when that folder is free or already its own; otherwise the layout's name
// with its BV id (today's: the title with the id appended). A folder
// whose tvshow.nfo names no BV id that can be read counts as another video's,
// except the one whose name carries the video's own id.
//
// A free folder is claimed by creating its tvshow.nfo exclusively: a complete
// temporary file is hard-linked to the name (where the file system has no
// hard links, the name is created with O_EXCL). So of several adds of
// different videos racing for one folder, in one process or several, exactly
// one wins and the others move on; a reader never sees a half-written file
// where links work.
//
// Blocking file work only; any thread may call it, and any number of
// processes at once. Never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "library/library_layout.h"

namespace pelmora {

// The BV id a tvshow.nfo text names; empty when it names none that can be read.
std::string series_nfo_bvid(std::string_view nfo_text);

enum class FolderClaim {
  kClaimed,  // tvshow.nfo was created by this call
  kReused,   // the folder was already this video's
  kNone,     // no folder could be had; nothing was written
};

struct SeriesFolder {
  FolderClaim claim = FolderClaim::kNone;
  std::string path;  // without a trailing "/"; on kNone, the folder the title gives
};

// `base` ends with "/" and exists. `series_nfo` gives the text of a new
// tvshow.nfo; it is called only when a free folder is met, at most once.
// The folder names are `layout`'s for the video `title` and `bvid`.
SeriesFolder claim_series_folder(const std::string& base, std::string_view title,
                                 std::string_view bvid,
                                 const std::function<std::string()>& series_nfo,
                                 const LibraryLayout& layout = per_video_layout());

}  // namespace pelmora
