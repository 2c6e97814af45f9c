// What the command line knows of each row's transfer beyond the list's
// texts: the numbers of its reports and how it ended. It watches the
// engine's transfers (watch() sets the engine's watchers, which hold this
// object: it must outlive the engine).
//
// The reports and ends arrive on the transfers' threads; numbers() may be
// called from any thread. Everything is guarded by the object's own lock,
// taken after any other.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "download/download_engine.h"

namespace pelmora {

struct TransferNumbers {
  bool started = false;
  bool ended = false;  // the transfer's end arrived, after its last report
  bool succeeded = false;
  int64_t start_total = 0;       // the length the started report announced; 0: none
  int64_t start_downloaded = 0;  // bytes already in hand at the start (a resume)
  int64_t total = 0;
  int64_t downloaded = 0;
  double speed = 0;  // bytes per second, the transfer's moving average
  int32_t elapsed_ms = 0;
  std::string error;  // why a transfer that ended failed; "" when it did not
};

class TransferWatch {
 public:
  void watch(DownloadEngineOptions& options);

  void on_report(const ProgressReport& report);
  void on_end(int row, const TransferResult& result);
  // By row; rows without a transfer are absent.
  std::map<int, TransferNumbers> numbers() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, TransferNumbers> rows_;
};

}  // namespace pelmora
