// pelmora-sample-service: the sample video service as a program of its own,
// for the offline demo. Prints "PORT <n>" as its first line, then serves
// until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sample_service/sample_service.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: pelmora-sample-service [--port N] [--data DIR] [--old-rules]\n"
               "                              [--calls-per-second N]\n"
               "  --port N   port on 127.0.0.1 (0, the default: any free port)\n"
               "  --data DIR fixture folder (default %s)\n"
               "  --old-rules  answer as the service did years ago: no identity checks,\n"
               "               the unsigned uploader list, HEAD on video files\n"
               "  --calls-per-second N  answer -799 to more API calls than N a second\n",
               PELMORA_SAMPLE_DATA_DIR);
}

}  // namespace

int main(int argc, char** argv) {
  pelmora::SampleServiceOptions options;
  pelmora::ServiceRules rules;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--old-rules") {
      rules.today_mode = false;
      continue;
    }
    if ((arg == "--port" || arg == "--data" || arg == "--calls-per-second") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--data") {
        options.data_dir = value;
        continue;
      }
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        usage();
        return 2;
      }
      if (arg == "--port") {
        options.port = static_cast<int>(number);
      } else {
        rules.calls_per_second = static_cast<int>(number);
      }
    } else {
      usage();
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }

  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  pelmora::SampleService service(options);
  service.set_rules(rules);
  if (!service.start()) {
    std::fprintf(stderr, "pelmora-sample-service: %s\n", service.error().c_str());
    return 1;
  }
  std::printf("PORT %d\n", service.port());
  std::printf("origin %s\n", service.origin().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  service.stop();
  return 0;
}
