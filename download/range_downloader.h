// The ranged HTTP transfer, the program's Transfer (see download/transfer.h
// for what every transfer keeps): one file over one connection at a time,
// into "<path>.part" (held under its exclusive lock, see PartFile), renamed
// over the video path only when the whole file arrived and was written. While
// the body arrives, a progress report is made about twice a second; reports go
// to the callback through a ReportPump's thread (the engine's, or one of the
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
// One downloader serves one transfer. start, run, stop, wait and the
// destructor are called by the owner thread only, holding no lock that the
// callback takes (they wait for the finished report); progress(), total(),
// downloaded() and result() may be read from any thread. Failures are results
// (see TransferResult), never exceptions. A failed transfer keeps its .part
// only when it can be resumed (a known total and a validator), and never
// touches an existing video file.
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
#include "download/part_file.h"
#include "download/progress_callback.h"
#include "download/section_lock.h"
#include "download/speed_window.h"
#include "download/transfer.h"
#include "download/transfer_result.h"
#include "web/body_sink.h"
#include "web/http_result.h"
#include "web/response_head.h"

namespace pelmora {

class FileBlockWriter;
class HttpClient;

class RangeDownloader : public Transfer, private BodySink {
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
  ~RangeDownloader() override;
  RangeDownloader(const RangeDownloader&) = delete;
  RangeDownloader& operator=(const RangeDownloader&) = delete;

  // Starts the worker and returns at once. False when refused: an empty
  // address or path (result kRefused, done_event not signalled), or a
  // downloader that was already started.
  bool start(TransferOptions options) override;
  // The whole transfer on the calling thread, for an owner that has a thread
  // of its own for it anyway: a thread fewer a transfer. `stop_flag`, when
  // given, ends it as stop() would (checked at each block and progress
  // check). Refused as start() refuses; the transfer's result.
  TransferResult run(TransferOptions options, const std::atomic<bool>* stop_flag) override;
  // Asks the worker to end (it notices within about a second, at its next
  // block or progress check) and waits for it. Does nothing without a worker.
  void stop() override;
  // Waits for the worker to end; the transfer's result.
  TransferResult wait() override;

  // downloaded(), total() and the speed of the last report.
  TransferProgress progress() const override;
  TransferResult result() const override;
  // The whole file's length as the answer gave it; 0 before the answer or when none.
  int64_t total() const { return total_.load(); }
  int64_t downloaded() const;

 private:
  // How one request's answer is taken, decided at its first body byte.
  enum class Answer { kNone, kWhole, kRange };

  void transfer();
  TransferResult perform();
  // One request from offset_; false when the transfer has ended (result set).
  bool run_round(HttpClient& client, TransferResult& result);
  TransferResult finish_round(const HttpResult& answer);
  TransferResult no_body_result(const HttpResult& answer);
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
  bool accept(TransferOptions& options);
  void begin_reports();
  void post_report(ReportKind kind);
  ProgressReport make_report(ReportKind kind);
  void end_reports(bool succeeded);

  TransferOptions options_;
  std::thread worker_;
  std::atomic<bool> stop_requested_{false};
  const std::atomic<bool>* stop_flag_ = nullptr;  // the owner's, with run()
  bool started_ = false;
  std::atomic<int64_t> total_{0};
  std::atomic<float> speed_{0.0f};  // of the last report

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
