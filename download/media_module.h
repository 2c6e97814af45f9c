// The FFmpeg half of the media probe and the track join lives in a module,
// libpelmora-media.so, loaded on first use, so that a program that never
// reads media does not load libavformat and the hundred libraries behind it
// at its start. probe_media, choose_container and join_tracks forward to it.
//
// A program outside its build tree looks for the module beside itself in the
// installed layout (<program's folder>/../<libdir>/pelmora/), then in the
// configured install folder; a program of the build tree (tests, tools) takes
// that tree's own module only, never an installed one of another build. Never
// a path from the environment or the current folder: a path steered from
// outside would load foreign code into the program.
//
// Any thread. A module, once loaded, stays loaded. A module that cannot be
// loaded makes every forwarded call a failure result with the reason.
#pragma once

#include <string>

#include "download/media_module_table.h"
#include "download/media_probe.h"
#include "download/track_join.h"

namespace pelmora {

struct MediaModule {
  const MediaModuleTable* table = nullptr;  // null when not loaded
  std::string error;                        // why not: the loader's text for each place tried
};

// The program's module, looked for on the first call only.
const MediaModule& media_module();

// The module at `path`, if it is one of this program's interface version.
MediaModule load_media_module(const std::string& path);

// The calls of media_probe.h and track_join.h on a given module; a module
// that is not loaded gives not ok, with kMux for a join.
MediaInfo probe_media(const MediaModule& module, const std::string& path);
ContainerChoice choose_container(const MediaModule& module, const std::string& video_path,
                                 const std::string& audio_path);
TrackJoinResult join_tracks(const MediaModule& module, const std::string& video_path,
                            const std::string& audio_path, const std::string& output_path,
                            const TrackJoinOptions& options);

}  // namespace pelmora
