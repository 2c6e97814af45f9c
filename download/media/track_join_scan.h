// A look at the top-level boxes of an MP4-family track (a DASH ".m4s" or a
// plain MP4) before it is joined: whether the file holds every box it begins
// (a cut download does not) and how many samples its fragments carry per
// track id, which bounds the index of the joined file. Reads only box
// headers, "moof" and "sidx" boxes; the media data is skipped.
// Any thread, no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pelmora {

struct TrackScan {
  bool whole = false;     // every box complete; false also when unreadable
  std::string problem;    // why not whole
  int64_t file_size = 0;  // bytes of the file
  // Samples of all "trun" boxes, per track id of their "tfhd".
  std::map<uint32_t, int64_t> fragment_samples;
};

// A box that runs past the end of the file, a header cut short, a size below
// a header's, or a file shorter than its "sidx" says make it not whole. A
// file cut exactly between two boxes is whole unless a "sidx" tells its
// length (the tracks the video service serves carry one).
TrackScan scan_track(const std::string& path);

}  // namespace pelmora
