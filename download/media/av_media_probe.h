// probe_media as the FFmpeg module does it, with libavformat: what
// download/media_probe.h forwards to once the module is loaded.
// Any thread, no shared state.
#pragma once

#include <string>

#include "download/media_probe.h"

namespace pelmora::av {

MediaInfo probe_media(const std::string& path);

}  // namespace pelmora::av
