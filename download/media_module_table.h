// What the FFmpeg module (libpelmora-media.so) hands the program: a table of
// its functions behind one C entry, and the version of that table. Both sides
// are built from this header; a module of another version is refused, so a
// change of these signatures or of the types they pass (media_probe.h,
// track_join.h) raises kMediaModuleVersion.
#pragma once

#include <string>

#include "download/media_probe.h"
#include "download/track_join.h"

namespace pelmora {

inline constexpr int kMediaModuleVersion = 1;

struct MediaModuleTable {
  int version;  // read before anything else of the table
  MediaInfo (*probe_media)(const std::string& path);
  ContainerChoice (*choose_container)(const std::string& video_path, const std::string& audio_path);
  TrackJoinResult (*join_tracks)(const std::string& video_path, const std::string& audio_path,
                                 const std::string& output_path, const TrackJoinOptions& options);
};

// The module's only exported symbol, looked up by this name.
inline constexpr char kMediaModuleEntry[] = "pelmora_media_module";
using MediaModuleEntry = const MediaModuleTable* (*)();

}  // namespace pelmora

extern "C" __attribute__((visibility("default"))) const pelmora::MediaModuleTable*
pelmora_media_module();
