// Stand-ins for libpelmora-media.so that the loader must refuse: built with
// PELMORA_FAKE_OTHER_VERSION, an entry of the next interface version with no
// functions; without it, a library with no entry at all.
#include "download/media_module_table.h"

#ifdef PELMORA_FAKE_OTHER_VERSION
extern "C" const pelmora::MediaModuleTable* pelmora_media_module() {
  static constexpr pelmora::MediaModuleTable kTable = {pelmora::kMediaModuleVersion + 1, nullptr,
                                                       nullptr, nullptr};
  return &kTable;
}
#else
extern "C" __attribute__((visibility("default"))) int pelmora_not_a_media_module() {
  return 0;
}
#endif
