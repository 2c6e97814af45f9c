// The videos a library already holds, read from its folders alone: a series
// folder belongs to the video its tvshow.nfo names, and the video is complete
// when every episode nfo in the folder has its episode file beside it. An
// episode file is only ever put in place whole (a transfer renames its .part,
// a join its .joining), so its presence is the proof; nothing is opened.
//
// Used to rebuild what a sync index remembers when the index is gone, and to
// recognise a video added by hand before a subscription listed it. Blocking
// (walks the folders), any thread; never throws.
#pragma once

#include <map>
#include <string>

namespace pelmora {

struct LibraryVideo {
  std::string folder;     // the series folder, without a trailing "/"
  bool complete = false;  // at least one episode, and every one in place
};

// Every video under `root` (walked with its sub-folders, as grouping by
// partition or uploader nests the series folders), by BV id. A folder the
// walk cannot read is passed over.
std::map<std::string, LibraryVideo> find_library_videos(const std::string& root);

}  // namespace pelmora
