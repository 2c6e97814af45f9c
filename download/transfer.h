// One remote file fetched into its video file, as a download task runs it:
// the interface every way of fetching a file keeps, so that what runs
// transfers (run_transfer on the task threads, the episode tracks,
// pelmora-fetch) takes them from a TransferFactory and knows nothing of how
// the bytes come. Today's one implementation is the ranged HTTP transfer
// (RangeDownloader, one connection at a time); one of several ranges over
// several connections into the same .part keeps the same interface.
//
// What every implementation keeps:
// - The file: the bytes go into "<path>.part", held under its exclusive lock
//   (PartFile; options.part when the caller claimed it already, else the
//   transfer claims it and fails kBusy when another writer has it), with the
//   resume record beside it that names the remote file; the .part is renamed
//   over `path` only once the whole file is in it. A failed transfer never
//   touches an existing video file, and keeps its .part and record only when a
//   later attempt can continue from them. How the record says which bytes are
//   in hand is the implementation's (PartFile's): nothing here names a
//   connection or an offset.
// - The reports, to options.callback with options.user_value, one at a time
//   in the order made (see ProgressReport): started when the answer is taken
//   (the body starts, or the server refused), progress about every
//   report_period_ms, read_failed when the body broke off, finished last with
//   `succeeded`. A transfer that ended before its started report (no file, no
//   connection, an empty body) makes none; run_transfer speaks for it.
// - options.done_event is signalled once when the transfer has ended, after
//   the finished report.
// - start, run, stop, wait and the destructor are called by the owner thread
//   only, holding no lock the callback takes; progress() and result() may be
//   read from any thread. Failures are results (TransferResult), never
//   exceptions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/done_event.h"
#include "download/part_file.h"
#include "download/progress_callback.h"
#include "download/transfer_result.h"

namespace pelmora {

class DiskWriter;
class ReportPump;

struct TransferOptions {
  std::string address;
  std::string path;           // the video file
  ProgressCallback callback;  // empty: no reports
  int32_t user_value = 0;     // handed back in every report (the task's row)
  // Signalled once when the transfer has ended, after the finished report.
  std::shared_ptr<DoneEvent> done_event;
  // The page the video is watched on; download hosts turn away requests
  // without it. None when empty.
  std::string referer;
  // The browser identity the file hosts expect; the transfer's own when empty.
  std::string user_agent;
  // The .part of `path`, already claimed by the caller; when null the
  // transfer claims it itself and fails with kBusy when another writer has it.
  std::shared_ptr<PartFile> part;
  // Limits of the length probe for a body that came without one (the
  // referer and user agent above are sent with it).
  int probe_phase_limit_ms = 5000;
  // Limits standing in for the platform client's defaults (the transfer sets none of its own).
  int connect_timeout_ms = 60000;
  int stall_timeout_seconds = 30;  // receiving nothing for this long ends the transfer
  // Measured on loopback (bench/ holds the comparison): large reads, and write
  // blocks small enough to still be in cache when the writer thread copies them out.
  long receive_buffer_bytes = 2L << 20;
  std::size_t write_block_bytes = std::size_t{128} << 10;
  int write_blocks = 32;
  int report_period_ms = 495;
  int report_delay_ms = 500;
  // The reports go through this pump's thread when given (an engine of many
  // transfers shares one); otherwise through a pump of the transfer's own. It
  // outlives the transfer.
  ReportPump* reports = nullptr;
  // The .part is written by this shared thread when given; otherwise by a
  // thread of the transfer's own. It outlives the transfer.
  DiskWriter* disk = nullptr;
};

// Where a running transfer stands, over all of its connections.
struct TransferProgress {
  int64_t in_hand = 0;  // bytes of the file in hand, resumed ones included
  int64_t total = 0;    // the whole file's length; 0 while unknown
  float speed = 0.0f;   // as the row shows it: the reports' moving average, in KiB per second
};

class Transfer {
 public:
  // Stops a running transfer and waits for it.
  virtual ~Transfer() = default;

  // Starts the transfer on a thread of its own and returns at once. False
  // when refused: an empty address or path (result kRefused, done_event not
  // signalled), or a transfer that was already started.
  virtual bool start(TransferOptions options) = 0;
  // The whole transfer on the calling thread, for an owner that has a thread
  // of its own for it anyway. `stop_flag`, when not null, ends it as stop()
  // would. Refused as start() refuses; the transfer's result.
  virtual TransferResult run(TransferOptions options, const std::atomic<bool>* stop_flag) = 0;
  // Asks the transfer to end (within about a second) and waits for it. Does
  // nothing when none runs.
  virtual void stop() = 0;
  // Waits for a started transfer to end; its result.
  virtual TransferResult wait() = 0;

  virtual TransferProgress progress() const = 0;
  // kPending until the transfer has ended.
  virtual TransferResult result() const = 0;
};

// Makes one transfer for one file; each run of a task asks for a new one.
using TransferFactory = std::function<std::unique_ptr<Transfer>()>;

// The program's transfer: the ranged HTTP transfer (RangeDownloader).
std::unique_ptr<Transfer> make_default_transfer();
// `factory`'s transfer when one is given, else the program's.
std::unique_ptr<Transfer> make_transfer(const TransferFactory& factory);

}  // namespace pelmora
