// pelmora-join VIDEO AUDIO OUTPUT: joins a video track and an audio track (an
// empty AUDIO, "", for video only) into OUTPUT by stream copy, the way a task
// does once both are downloaded. Prints the container, the bytes written and
// the seconds the join took (without loading the FFmpeg module, which a
// process does once). Exit status 0 when OUTPUT is in place,
// 1 when the join failed (the reason goes to standard error), 2 for wrong
// arguments.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "download/media_module.h"
#include "download/track_join.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pelmora-join VIDEO AUDIO OUTPUT\n");
    return 2;
  }
  if (const pelmora::MediaModule& module = pelmora::media_module(); module.table == nullptr) {
    std::fprintf(stderr, "pelmora-join: %s\n", module.error.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const pelmora::TrackJoinResult result = pelmora::join_tracks(argv[1], argv[2], argv[3]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!result.ok) {
    std::fprintf(stderr, "pelmora-join: %s\n", result.error.c_str());
    return 1;
  }
  const std::string_view extension = pelmora::container_extension(result.container);
  std::printf("%.*s %lld bytes in %.3f s\n", static_cast<int>(extension.size()), extension.data(),
              static_cast<long long>(result.bytes), took.count());
  return 0;
}
