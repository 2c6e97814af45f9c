// pelmora-fetch URL PATH: one ranged download into PATH, the way a task runs
// it. Exit status 0 when the file is complete, 1 otherwise (the reason goes to
// standard error), 2 for wrong arguments.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "download/disk_writer.h"
#include "download/report_pump.h"
#include "download/transfer.h"

int main(int argc, char** argv) {
  bool verbose = argc == 4 && std::strcmp(argv[1], "-v") == 0;
  if (argc != 3 && !verbose) {
    std::fprintf(stderr, "usage: pelmora-fetch [-v] URL PATH\n");
    return 2;
  }
  pelmora::TransferOptions options;
  options.address = argv[argc - 2];
  options.path = argv[argc - 1];
  if (verbose) {
    options.callback = [](const pelmora::ProgressReport& r) {
      std::fprintf(stderr, "kind %d  %lld/%lld bytes  %.1f KiB/s  %d ms\n",
                   static_cast<int>(r.kind), static_cast<long long>(r.downloaded),
                   static_cast<long long>(r.total), static_cast<double>(r.speed), r.elapsed);
    };
  }
  // As the download engine runs a task: the transfer on its task's thread,
  // the reports and the writes on the threads every transfer shares.
  pelmora::ReportPump reports;
  pelmora::DiskWriter disk;
  options.reports = &reports;
  options.disk = &disk;
  const std::unique_ptr<pelmora::Transfer> transfer = pelmora::make_default_transfer();
  const pelmora::TransferResult result = transfer->run(options, nullptr);
  if (!result.ok()) {
    std::fprintf(stderr, "pelmora-fetch: %s\n", pelmora::describe(result).c_str());
    return 1;
  }
  return 0;
}
