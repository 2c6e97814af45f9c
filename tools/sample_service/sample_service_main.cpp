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
               "usage: pelmora-sample-service [--port N] [--data DIR]\n"
               "  --port N   port on 127.0.0.1 (0, the default: any free port)\n"
               "  --data DIR fixture folder (default %s)\n",
               PELMORA_SAMPLE_DATA_DIR);
}

}  // namespace

int main(int argc, char** argv) {
  pelmora::SampleServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--port" || arg == "--data") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--data") {
        options.data_dir = value;
        continue;
      }
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        usage();
        return 2;
      }
      options.port = static_cast<int>(port);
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
