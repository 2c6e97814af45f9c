// Fetches one file with a single GET for the range from byte 0 to the end, on
// a worker thread of its own, into "<path>.part", and renames that over the
// video path only when the whole body arrived and was written. While the body
// arrives, a timer makes a progress report about twice a second; reports go to
// the callback through one reporter thread, `finished` last (from the worker).
//
// One downloader serves one transfer. start, stop, wait and the destructor are
// called by the owner thread only, holding no lock that the callback takes
// (they wait for the finished report); total(), downloaded() and result() may
// be read from any thread. Failures are results (see TransferResult), never
// exceptions; a failed transfer removes its .part file and leaves an existing
// video file untouched.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "download/done_event.h"
#include "download/progress_callback.h"
#include "download/repeating_timer.h"
#include "download/section_lock.h"
#include "download/speed_window.h"
#include "download/transfer_result.h"

namespace pelmora {

class FileBlockWriter;
class ReportRelay;

struct RangeDownloadOptions {
  std::string address;
  std::string path;           // the video file
  ProgressCallback callback;  // empty: no reports
  int32_t user_value = 0;     // handed back in every report (the task's row)
  // Signalled once when the transfer has ended, after the finished report.
  std::shared_ptr<DoneEvent> done_event;
  // The page the video is watched on; download hosts turn away requests
  // without it. None when empty.
  std::string referer;
  // Limits standing in for the platform client's defaults (the transfer sets none of its own).
  int connect_timeout_ms = 60000;
  int stall_timeout_seconds = 30;  // receiving nothing for this long ends the transfer
  // Measured on loopback against curl: large reads, and write blocks small
  // enough to still be in cache when the writer thread copies them out.
  long receive_buffer_bytes = 2L << 20;
  std::size_t write_block_bytes = std::size_t{128} << 10;
  int write_blocks = 32;
  int report_period_ms = 495;
  int report_delay_ms = 500;
};

class RangeDownloader {
 public:
  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/76.0.3809.132 Safari/537.36";
  static constexpr const char* kRangeHeader = "Range:bytes=0-";

  RangeDownloader();
  // Stops a running transfer and waits for its worker.
  ~RangeDownloader();
  RangeDownloader(const RangeDownloader&) = delete;
  RangeDownloader& operator=(const RangeDownloader&) = delete;

  // Starts the worker and returns at once. False when refused: an empty
  // address or path (result kRefused, done_event not signalled), or a
  // downloader that was already started.
  bool start(RangeDownloadOptions options);
  // Asks the worker to end (it notices within about a second, at its next
  // block or progress check) and waits for it. Does nothing without a worker.
  void stop();
  // Waits for the worker to end; the transfer's result.
  TransferResult wait();

  TransferResult result() const;
  // The length announced in "Content-Length"; 0 before the answer or when none.
  int64_t total() const { return total_.load(); }
  int64_t downloaded() const;

 private:
  friend struct RangeDownloaderCallbacks;  // libcurl entry points

  void transfer();
  TransferResult perform();
  TransferResult finish_body(int curl_code, const std::string& curl_message);
  std::size_t on_body(const char* data, std::size_t size);
  bool open_body();
  bool abort_requested() const { return stop_requested_.load(); }

  void begin_reports();
  void post_report(ReportKind kind);
  ProgressReport make_report(ReportKind kind);
  void end_reports(bool succeeded);

  RangeDownloadOptions options_;
  std::string part_path_;
  std::thread worker_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<int64_t> total_{0};

  mutable SectionLock lock_;  // guards downloaded_ and result_
  int64_t downloaded_ = 0;
  TransferResult result_;

  // Worker only.
  void* curl_ = nullptr;
  bool body_open_ = false;
  TransferError body_failure_ = TransferError::kNone;
  int body_errno_ = 0;
  std::unique_ptr<FileBlockWriter> writer_;

  // Report state, guarded by report_lock_ (timer thread and worker).
  SectionLock report_lock_;
  std::unique_ptr<ReportRelay> relay_;
  int64_t downloaded_at_last_report_ = 0;
  std::chrono::steady_clock::time_point start_time_;
  SpeedWindow speed_window_;
  RepeatingTimer timer_;
};

// The temporary file a transfer writes before it is renamed over `video_path`.
std::string part_path_for(const std::string& video_path);

}  // namespace pelmora
