// Fetches one file on a worker thread of its own into "<path>.part" (held
// under its exclusive lock, see PartFile), and renames that over the video
// path only when the whole file arrived and was written. While the body
// arrives, a progress report is made about twice a second; reports go to the
// callback through a ReportPump's thread (the engine's, or one of the
// transfer's own), `finished` last (from the worker).
//
// Resume: a .part left by an earlier attempt, with a record of the remote
// file's length and validator, is continued with "Range" and "If-Range"; a
// 206 of the same file appends to it, and anything else (200, another total or
// validator, 416) starts over from byte 0. A server that answers an open range
// with a shorter one is asked for the rest.
//
// Complete means: a 206 whose bytes reach the Content-Range total, a 200 whose
// bytes reach its Content-Length, or a body without a length whose size equals
// the total a probe finds; with no total to be learnt, a cleanly closed body
// counts only where no video file exists yet.
//
// One downloader serves one transfer. start, stop, wait and the destructor are
// called by the owner thread only, holding no lock that the callback takes
// (they wait for the finished report); total(), downloaded() and result() may
// be read from any thread. Failures are results (see TransferResult), never
// exceptions. A failed transfer keeps its .part only when it can be resumed
// (a known total and a validator), and never touches an existing video file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "download/completeness_check.h"
#include "download/done_event.h"
#include "download/part_file.h"
#include "download/progress_callback.h"
#include "download/section_lock.h"
#include "download/speed_window.h"
#include "download/transfer_result.h"
#include "web/body_sink.h"
#include "web/response_head.h"

namespace pelmora {

class FileBlockWriter;
class HttpClient;
class ReportPump;
class DiskWriter;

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
  // The browser identity the file hosts expect; kUserAgent when empty.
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
  // Measured on loopback against curl: large reads, and write blocks small
  // enough to still be in cache when the writer thread copies them out.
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

class RangeDownloader : private BodySink {
 public:
  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/76.0.3809.132 Safari/537.36";
  static constexpr const char* kRangeHeader = "Range:bytes=0-";
  // Continuation requests after a short answer; a server that keeps sending
  // a few bytes at a time ends the transfer here, resumable.
  static constexpr int kMaxRounds = 64;

  RangeDownloader();
  // Stops a running transfer and waits for its worker.
  ~RangeDownloader();
  RangeDownloader(const RangeDownloader&) = delete;
  RangeDownloader& operator=(const RangeDownloader&) = delete;

  // Starts the worker and returns at once. False when refused: an empty
  // address or path (result kRefused, done_event not signalled), or a
  // downloader that was already started.
  bool start(RangeDownloadOptions options);
  // The whole transfer on the calling thread, for an owner that has a thread
  // of its own for it anyway: a thread fewer a transfer. `stop_flag`, when
  // given, ends it as stop() would (checked at each block and progress
  // check). Refused as start() refuses; the transfer's result.
  TransferResult run(RangeDownloadOptions options, const std::atomic<bool>* stop_flag = nullptr);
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
  // How one request's answer is taken, decided at its first body byte.
  enum class Answer { kNone, kWhole, kRange };

  void transfer();
  TransferResult perform();
  // One request from offset_; false when the transfer has ended (result set).
  bool run_round(HttpClient& client, TransferResult& result);
  TransferResult finish_round(int curl_code, const std::string& curl_message, long status);
  TransferResult no_body_result(int curl_code, const std::string& curl_message, long status);
  TransferResult commit_if_complete(TransferResult result);
  void end_with(TransferResult& result);
  void plan_resume();
  void start_over();
  // The transfer's sink: the head is kept, the first body byte opens the .part.
  bool on_head(const ResponseHead& head) override;
  bool on_data(const char* data, std::size_t size) override;
  bool open_body();
  bool abort_requested() const {
    return stop_requested_.load() || (stop_flag_ != nullptr && stop_flag_->load());
  }
  bool accept(RangeDownloadOptions& options);
  void begin_reports();
  void post_report(ReportKind kind);
  ProgressReport make_report(ReportKind kind);
  void end_reports(bool succeeded);

  RangeDownloadOptions options_;
  std::thread worker_;
  std::atomic<bool> stop_requested_{false};
  const std::atomic<bool>* stop_flag_ = nullptr;  // the owner's, with run()
  bool started_ = false;
  std::atomic<int64_t> total_{0};

  mutable SectionLock lock_;  // guards downloaded_ and result_
  int64_t downloaded_ = 0;
  TransferResult result_;

  // Worker only.
  std::shared_ptr<PartFile> part_;
  int64_t offset_ = 0;                  // the byte this round's request starts at
  std::optional<ResumeRecord> resume_;  // the remote file the .part holds, when continuing
  ResponseHead head_;                   // this round's answer
  ResumeRecord answered_;               // what this round's answer says of the remote file
  Answer answer_ = Answer::kNone;
  int64_t range_end_ = -1;  // last byte of a 206, inclusive
  bool restart_ = false;    // the answer is of another file: start over
  bool restarted_ = false;
  bool body_open_ = false;
  TransferError body_failure_ = TransferError::kNone;
  int body_errno_ = 0;
  std::unique_ptr<FileBlockWriter> writer_;

  // Report state, guarded by report_lock_ (pump thread and worker).
  SectionLock report_lock_;
  std::unique_ptr<ReportPump> own_reports_;  // when the options give none
  ReportPump* reports_ = nullptr;            // set with the first report
  int64_t downloaded_at_last_report_ = 0;
  std::chrono::steady_clock::time_point start_time_;
  SpeedWindow speed_window_;
  std::uint64_t channel_ = 0;  // of reports_ while reporting
  bool ticking_ = false;       // the pump makes progress reports (worker only)
};

}  // namespace pelmora
