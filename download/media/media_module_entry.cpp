/*
 * Hands the loader the FFmpeg-backed probe, container choice and join through one C-linkage
 * function returning a version-stamped table.
 */
#include "download/media/av_media_probe.h"
#include "download/media/av_track_join.h"
#include "download/media_module_table.h"

extern "C" const pelmora::MediaModuleTable* pelmora_media_module() {
  static constexpr pelmora::MediaModuleTable kTable = {
      pelmora::kMediaModuleVersion,
      &pelmora::av::probe_media,
      &pelmora::av::choose_container,
      &pelmora::av::join_tracks,
  };
  // The table is static, so the pointer stays valid for the whole process.
  return &kTable;
}
