/*
 * Counts streams of a kind and sends a probe through the program's media module, which the first
 * probe loads.
 */
#include "download/media_probe.h"

#include <algorithm>

#include "download/media_module.h"

namespace pelmora {

int MediaInfo::count(StreamKind kind) const {
  return static_cast<int>(std::count_if(streams.begin(), streams.end(),
                                        [kind](const MediaStream& s) { return s.kind == kind; }));
}

MediaInfo probe_media(const std::string& path) {
  return probe_media(media_module(), path);
}

}  // namespace pelmora
