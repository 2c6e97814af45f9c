// pelmora-sample-service: the sample video service as a program of its own,
// for the offline demo and the benches. Prints "PORT <n>" as its first line,
// then serves until SIGINT or SIGTERM; SIGUSR1 ends every login so far.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tools/sample_service/sample_service.h"

namespace {

// Goes to stderr so that stdout keeps "PORT <n>" as its first line; the format values fill in the
// default data folder, the generated uploader's id (twice) and the most videos --space-videos
// takes.
void usage() {
  std::fprintf(stderr,
               "usage: pelmora-sample-service [--port N] [--data DIR] [--old-rules]\n"
               "                              [--calls-per-second N] [--space-videos N]\n"
               "                              [--file-size BYTES] [--file-rate BYTES]\n"
               "                              [--threads N] [--delay-ms N] [--call-counts]\n"
               "                              [--qr-polls U,S] [--account normal|premium]\n"
               "                              [--quality-ceiling QN] [--primary-track-status N]\n"
               "                              [--no-dash]\n"
               "  --port N   port on 127.0.0.1 (0, the default: any free port)\n"
               "  --data DIR fixture folder (default %s)\n"
               "  --old-rules  answer as the service did years ago: no identity checks,\n"
               "               the unsigned uploader list, HEAD on video files\n"
               "  --calls-per-second N  answer -799 to more API calls than N a second\n"
               "  --space-videos N  add uploader %llu (space link .../%llu) with N generated\n"
               "                    videos, 1 to %d\n"
               "  --file-size BYTES every video file is BYTES synthetic bytes\n"
               "  --no-dash         play calls get the single file alone (the one\n"
               "                    --file-size sizes), never the DASH tracks\n"
               "  --file-rate BYTES send video files at about BYTES a second each\n"
               "  --threads N       requests served at once (default 16); a slow file\n"
               "                    holds one for its whole length\n"
               "  --delay-ms N      every answer waits N ms before its status line\n"
               "  --call-counts     at the end, one line \"calls PATH COUNT\" per path asked\n"
               "  --qr-polls U,S    a QR code answers U polls \"not scanned\", then S polls\n"
               "                    \"scanned\", then logs in (default 2,2)\n"
               "  --account KIND    who a QR login logs in: normal (1080P at most, the\n"
               "                    default) or premium (every quality)\n"
               "  --quality-ceiling QN  DASH answers list no quality above QN\n"
               "  --primary-track-status N  primary DASH track addresses answer HTTP N;\n"
               "                    their backups work\n"
               "  SIGUSR1 ends every login so far (its cookie then counts as logged out)\n",
               PELMORA_SAMPLE_DATA_DIR, static_cast<unsigned long long>(pelmora::kScaleSpaceMid),
               static_cast<unsigned long long>(pelmora::kScaleSpaceMid), pelmora::kScaleSpaceMax);
}

// A whole number from 0 to `most`, or -1.
long long number_option(const std::string& value, long long most) {
  // end marks where strtoll stopped, and errno is cleared so that a leftover error is not mistaken
  // for overflow.
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(value.c_str(), &end, 10);
  // The empty check is needed because strtoll of "" gives 0 with end on the terminator; "12x"
  // stops at 'x', "-3" parses but is below 0, and a value past LLONG_MAX sets errno, so each of
  // them gives -1.
  if (value.empty() || *end != '\0' || errno != 0 || number < 0 || number > most)
    return -1;
  return number;
}

// Pieces of a tenth of the rate, ten a second.
constexpr int kFilePieceMs = 100;

}  // namespace

int main(int argc, char** argv) {
  pelmora::SampleServiceOptions options;
  pelmora::ServiceRules rules;
  long long file_rate = 0;
  long long delay_ms = 0;
  bool call_counts = false;
  int quality_ceiling = 0;
  int primary_track_status = 0;
  // Flags without a value are handled first; an option that takes a value consumes the next
  // argument with ++i, and only when one is left.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--old-rules") {
      rules.today_mode = false;
      continue;
    }
    if (arg == "--no-dash") {
      rules.dash = false;
      continue;
    }
    if (arg == "--call-counts") {
      call_counts = true;
      continue;
    }
    // A trailing "--data" with no value skips this branch, matches nothing in the number table,
    // and so ends in usage with status 2.
    if (arg == "--data" && i + 1 < argc) {
      options.data_dir = argv[++i];
      continue;
    }
    if (arg == "--account" && i + 1 < argc) {
      const std::string kind = argv[++i];
      if (kind != "normal" && kind != "premium") {
        usage();
        return 2;
      }
      options.login_account = kind == "premium" ? pelmora::SampleAccountKind::kPremium
                                                : pelmora::SampleAccountKind::kNormal;
      continue;
    }
    // "2,2" gives 2 and 2; a value without a comma, or with an empty or non-numeric side such as
    // "3,", gives -1 and exits with status 2.
    if (arg == "--qr-polls" && i + 1 < argc) {
      const std::string value = argv[++i];
      const std::size_t comma = value.find(',');
      const long long unscanned =
          comma == std::string::npos ? -1 : number_option(value.substr(0, comma), 100000);
      const long long scanned =
          comma == std::string::npos ? -1 : number_option(value.substr(comma + 1), 100000);
      if (unscanned < 0 || scanned < 0) {
        usage();
        return 2;
      }
      options.qr_schedule.unscanned_polls = static_cast<int>(unscanned);
      options.qr_schedule.scanned_polls = static_cast<int>(scanned);
      continue;
    }
    // Each name with the largest value it accepts; --file-size allows up to 2^36 bytes and
    // --file-rate up to 2^30 bytes a second.
    const struct {
      const char* name;
      long long most;
    } numbers[] = {{"--port", 65535},
                   {"--calls-per-second", 65535},
                   {"--space-videos", pelmora::kScaleSpaceMax},
                   {"--file-size", 1LL << 36},
                   {"--file-rate", 1LL << 30},
                   {"--threads", 1024},
                   {"--delay-ms", 60000},
                   {"--quality-ceiling", 127},
                   {"--primary-track-status", 599}};
    long long number = -1;
    // The names are distinct, so at most one entry matches and i moves on once at most.
    for (const auto& option : numbers) {
      if (arg == option.name && i + 1 < argc)
        number = number_option(argv[++i], option.most);
    }
    // An unknown argument, a missing value and an out-of-range number all end here; --help and -h
    // are not in the table either, so they print the usage too but exit with 0.
    if (number < 0) {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
    // The last else can only be --file-rate, the one table entry left.
    if (arg == "--port")
      options.port = static_cast<int>(number);
    else if (arg == "--calls-per-second")
      rules.calls_per_second = static_cast<int>(number);
    else if (arg == "--space-videos")
      options.scale_space_videos = static_cast<int>(number);
    else if (arg == "--file-size")
      options.file_size = static_cast<std::uint64_t>(number);
    else if (arg == "--threads")
      options.threads = static_cast<int>(number);
    else if (arg == "--delay-ms")
      delay_ms = number;
    else if (arg == "--quality-ceiling")
      quality_ceiling = static_cast<int>(number);
    else if (arg == "--primary-track-status")
      primary_track_status = static_cast<int>(number);
    else
      file_rate = number;
  }

  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t signals;
  // The mask is set before the service starts its threads, so the threads it creates inherit it
  // and these signals stay pending for sigwait in the main thread.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  pelmora::SampleService service(options);
  // Applied before start(), so even the first request is answered under these rules and limits.
  service.set_rules(rules);
  service.set_quality_ceiling(quality_ceiling);
  service.set_primary_track_status(primary_track_status);
  // The prefix "/" is at the start of every path, so every answer waits before its status line.
  if (delay_ms > 0)
    service.set_fault("/", {.delay_ms = static_cast<int>(delay_ms)});
  if (file_rate > 0) {
    pelmora::Fault paced;
    // The paced fault for video files also carries the --delay-ms wait.
    paced.delay_ms = static_cast<int>(delay_ms);
    // A piece is a tenth of the rate: 1000000 bytes a second gives 100000 bytes every 100 ms; a
    // rate of 5 gives 0, raised to 1 byte a piece.
    paced.piece_bytes = static_cast<int>(std::max(1LL, file_rate * kFilePieceMs / 1000));
    paced.piece_delay_ms = kFilePieceMs;
    service.set_fault("/video-files/", paced);
  }
  // Exit status 1 for a failed start, apart from 2 for bad arguments.
  if (!service.start()) {
    std::fprintf(stderr, "pelmora-sample-service: %s\n", service.error().c_str());
    return 1;
  }
  std::printf("PORT %d\n", service.port());
  std::printf("origin %s\n", service.origin().c_str());
  // stdout to a pipe is fully buffered; without the flush a reader would not see the port until
  // the program ends.
  std::fflush(stdout);

  int received = 0;
  while (sigwait(&signals, &received) == 0 && received == SIGUSR1) service.expire_sessions();
  // Stopped before the counts are taken, so they include the requests that were still in progress.
  service.stop();
  if (call_counts) {
    std::map<std::string, int> counts;
    // Counted by path rather than target, so calls that differ only in their query share a count;
    // the map prints the paths in sorted order.
    for (const pelmora::ReceivedRequest& request : service.requests()) ++counts[request.path];
    for (const auto& [path, count] : counts) std::printf("calls %s %d\n", path.c_str(), count);
  }
  return 0;
}
