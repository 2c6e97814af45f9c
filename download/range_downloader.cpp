#include "download/range_downloader.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "download/file_block_writer.h"
#include "download/report_pump.h"
#include "web/http_client.h"
#include "web/http_global.h"
#include "web/path_checks.h"

namespace pelmora {

namespace {

constexpr long kPartialContent = 206;
constexpr long kRangeNotSatisfiable = 416;

bool is_success_status(long status) {
  return status == 200 || status == kPartialContent;
}

std::optional<int64_t> whole_number(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t total = 0;
};

// "bytes FIRST-LAST/TOTAL" with a known total and first <= last < total.
std::optional<ContentRange> content_range(std::string_view value) {
  if (!value.starts_with("bytes "))
    return std::nullopt;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  const auto first = whole_number(value.substr(0, dash));
  const auto last = whole_number(value.substr(dash + 1, slash - dash - 1));
  const auto total = whole_number(value.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total)
    return std::nullopt;
  return ContentRange{*first, *last, *total};
}

// Whether a 206 to an If-Range request is of the file the .part holds: the
// same total, and no validator the answer carries contradicts the record.
bool same_remote_file(const ResumeRecord& saved, const ResumeRecord& answered) {
  if (saved.total != answered.total)
    return false;
  if (!saved.etag.empty() && !answered.etag.empty() && saved.etag != answered.etag)
    return false;
  if (!saved.last_modified.empty() && !answered.last_modified.empty() &&
      saved.last_modified != answered.last_modified)
    return false;
  return true;
}

// A .part worth keeping for the next attempt: the remote file is known by
// length and a validator the server can check.
bool resumable(const PartFile& part) {
  const std::optional<ResumeRecord> record = part.record();
  return record && record->total > 0 && !record->if_range().empty() && part.size() > 0;
}

}  // namespace

RangeDownloader::RangeDownloader() = default;

RangeDownloader::~RangeDownloader() {
  stop();
}

bool RangeDownloader::accept(TransferOptions& options) {
  if (started_ || result_.error != TransferError::kPending)
    return false;
  if (options.address.empty() || options.path.empty()) {
    std::lock_guard guard(lock_);
    result_.error = TransferError::kRefused;
    return false;
  }
  started_ = true;
  global_http_init();
  options_ = std::move(options);
  return true;
}

TransferResult RangeDownloader::run(TransferOptions options, const std::atomic<bool>* stop_flag) {
  if (!accept(options))
    return result();
  stop_flag_ = stop_flag;
  transfer();
  return result();
}

bool RangeDownloader::start(TransferOptions options) {
  if (!accept(options))
    return false;
  try {
    worker_ = std::thread(&RangeDownloader::transfer, this);
  } catch (const std::exception& e) {
    std::lock_guard guard(lock_);
    result_.error = TransferError::kRefused;
    result_.message = e.what();
    return false;
  }
  return true;
}

void RangeDownloader::stop() {
  if (!worker_.joinable())
    return;
  stop_requested_ = true;
  worker_.join();
}

TransferResult RangeDownloader::wait() {
  if (worker_.joinable())
    worker_.join();
  return result();
}

TransferResult RangeDownloader::result() const {
  std::lock_guard guard(lock_);
  return result_;
}

int64_t RangeDownloader::downloaded() const {
  std::lock_guard guard(lock_);
  return downloaded_;
}

TransferProgress RangeDownloader::progress() const {
  TransferProgress progress;
  progress.in_hand = downloaded();
  progress.total = total();
  progress.speed = speed_.load();
  return progress;
}

void RangeDownloader::transfer() {
  TransferResult result;
  try {
    result = perform();
  } catch (const std::exception& e) {
    result.error = TransferError::kTransport;
    result.message = e.what();
  } catch (...) {
    result.error = TransferError::kTransport;
  }
  if (writer_) {
    writer_->close();
    writer_.reset();
  }
  // A transfer cut short by a throw made no finished report: its channel
  // must not outlive it.
  if (channel_ != 0) {
    reports_->close(channel_);
    ticking_ = false;
    std::lock_guard guard(report_lock_);
    channel_ = 0;
  }
  // The lock goes with the last owner: the task's own copy may still hold it.
  part_.reset();
  options_.part.reset();
  {
    std::lock_guard guard(lock_);
    result.downloaded = downloaded_;
    result_ = result;
  }
  if (options_.done_event)
    options_.done_event->signal();
}

TransferResult RangeDownloader::perform() {
  TransferResult result;
  part_ = options_.part;
  if (!part_) {
    std::unique_ptr<PartFile> claimed;
    int error = 0;
    switch (PartFile::claim(options_.path, claimed, error)) {
      case PartFile::Claim::kClaimed:
        part_ = std::move(claimed);
        break;
      case PartFile::Claim::kBusy:
        result.error = TransferError::kBusy;
        result.message = "another download writes this file";
        return result;
      case PartFile::Claim::kFailed:
        result.error = TransferError::kFileOpen;
        result.write_errno = error;
        result.message = std::strerror(error);
        return result;
    }
  }
  // One client for every round, so that a continuation reuses the connection.
  HttpClient client;
  plan_resume();
  for (int round = 0; round < kMaxRounds; ++round) {
    if (!run_round(client, result))
      return result;
  }
  // Still short after every round: what arrived stays for the next attempt.
  result.error = TransferError::kShortBody;
  result.total = total();
  end_with(result);
  return result;
}

void RangeDownloader::plan_resume() {
  const std::optional<ResumeRecord> record = part_->record();
  const int64_t size = part_->size();
  if (record && record->total > 0 && !record->if_range().empty() && size > 0 &&
      size <= record->total) {
    // A .part as long as the file may have missed only its rename: asking
    // for its last byte again confirms the file is still the same.
    offset_ = size < record->total ? size : record->total - 1;
    if (offset_ != size)
      part_->truncate(offset_);
    resume_ = record;
    return;
  }
  start_over();
}

void RangeDownloader::start_over() {
  offset_ = 0;
  resume_.reset();
  if (part_->size() != 0 || part_->record())
    part_->truncate(0);
}

bool RangeDownloader::run_round(HttpClient& client, TransferResult& result) {
  answer_ = Answer::kNone;
  range_end_ = -1;
  restart_ = false;
  body_open_ = false;
  body_failure_ = TransferError::kNone;
  head_ = ResponseHead{};
  answered_ = ResumeRecord{};

  HttpRequest request;
  request.url = options_.address;
  request.user_agent = options_.user_agent.empty() ? std::string(kUserAgent) : options_.user_agent;
  request.referer = options_.referer;
  request.header_lines.push_back("Range:bytes=" + std::to_string(offset_) + "-");
  if (resume_)
    request.header_lines.push_back("If-Range: " + resume_->if_range());
  request.limits.connect_ms = options_.connect_timeout_ms;
  request.limits.stall_seconds = options_.stall_timeout_seconds;
  request.receive_buffer_bytes = options_.receive_buffer_bytes;
  request.redirects = RedirectMode::kFollowOrFail;
  request.abort = stop_flag_ != nullptr ? stop_flag_ : &stop_requested_;

  const HttpResult answer = client.perform(request, *this);
  const long status = answer.status;

  const bool stale_range = status == kRangeNotSatisfiable && offset_ > 0 && !body_open_;
  if ((restart_ || stale_range) && !abort_requested()) {
    if (writer_) {
      writer_->close();
      writer_.reset();
    }
    // One fresh start per transfer; a server that never gives the file it
    // promised is a failure, not a loop.
    if (restarted_) {
      result.error = TransferError::kHttpStatus;
      result.http_status = static_cast<int>(status);
      result.message = "the server answered another range than asked";
      end_with(result);
      return false;
    }
    restarted_ = true;
    start_over();
    return true;
  }
  if (!body_open_) {
    result = no_body_result(answer);
    return false;
  }
  result = finish_round(answer);
  if (result.error == TransferError::kPending)
    return true;  // a short range: ask for the rest
  return false;
}

TransferResult RangeDownloader::no_body_result(const HttpResult& answer) {
  // Nothing was written this round: the video file was never touched.
  const long status = answer.status;
  TransferResult result;
  result.http_status = static_cast<int>(status);
  result.total = total();
  if (abort_requested()) {
    result.error = TransferError::kStopped;
  } else if (body_failure_ == TransferError::kFileOpen || body_failure_ == TransferError::kWrite) {
    result.error = body_failure_;
    result.write_errno = body_errno_;
    result.message = std::strerror(body_errno_);
  } else if (status != 0 && !is_success_status(status) &&
             (answer.ok() || body_failure_ == TransferError::kHttpStatus)) {
    // Refused by the server: started then finished, so the row shows the failure.
    result.error = TransferError::kHttpStatus;
    begin_reports();
  } else if (body_failure_ == TransferError::kHttpStatus) {
    result.error = TransferError::kHttpStatus;
    result.message = "the answer's Content-Range is not usable";
    begin_reports();
  } else if (!answer.ok()) {
    result.error = TransferError::kTransport;
    result.transport = answer.transport;
    result.message = answer.message;
  } else {
    result.error = TransferError::kEmptyBody;
  }
  end_with(result);
  return result;
}

TransferResult RangeDownloader::finish_round(const HttpResult& answer) {
  TransferResult result;
  result.total = total();
  result.http_status = answer.status;
  const bool cut = !answer.ok() && !abort_requested() && body_failure_ != TransferError::kWrite;
  if (cut) {
    // The timer stops first so that no progress report follows read_failed.
    if (ticking_) {
      reports_->untick(channel_);
      ticking_ = false;
    }
    post_report(ReportKind::read_failed);
  }
  const int write_error = writer_->close();
  writer_.reset();
  body_open_ = false;
  const int64_t size = part_->size();

  // A stop that came after the last byte does not throw the file away.
  if (abort_requested() && !answer.ok()) {
    result.error = TransferError::kStopped;
  } else if (write_error != 0 || body_failure_ == TransferError::kWrite) {
    result.error = TransferError::kWrite;
    result.write_errno = write_error != 0 ? write_error : (body_errno_ != 0 ? body_errno_ : EIO);
    result.message = std::strerror(result.write_errno);
  } else if (!answer.ok()) {
    result.error = TransferError::kTransport;
    result.transport = answer.transport;
    result.message = answer.message;
  } else if (answer_ == Answer::kRange) {
    if (size == answered_.total)
      return commit_if_complete(result);
    if (size == range_end_ + 1 && size < answered_.total) {
      // An open range answered with a shorter one: continue after it.
      offset_ = size;
      resume_ = answered_;
      result.error = TransferError::kPending;
      return result;
    }
    result.error = TransferError::kShortBody;
  } else if (answered_.total > 0) {
    if (size == answered_.total)
      return commit_if_complete(result);
    result.error = TransferError::kShortBody;
  } else {
    // No length came with the body: only the file's total, asked anew, can
    // tell a whole body from one cut by a closed connection.
    RemoteLengthOptions probe;
    probe.phase_limit_ms = options_.probe_phase_limit_ms;
    probe.referer = options_.referer;
    probe.user_agent = options_.user_agent.empty() ? std::string(kUserAgent) : options_.user_agent;
    const int64_t remote = remote_length(options_.address, probe);
    if (remote > 0) {
      if (size == remote)
        return commit_if_complete(result);
      result.error = TransferError::kShortBody;
      result.total = remote;
    } else if (file_exists(options_.path)) {
      // Whole or cut, nobody can tell: the file already there is kept.
      result.error = TransferError::kUnverified;
    } else {
      return commit_if_complete(result);
    }
  }
  end_with(result);
  return result;
}

TransferResult RangeDownloader::commit_if_complete(TransferResult result) {
  const int error = part_->commit();
  if (error != 0) {
    result.error = TransferError::kWrite;
    result.write_errno = error;
    result.message = std::strerror(error);
  } else {
    result.error = TransferError::kNone;
  }
  end_with(result);
  return result;
}

void RangeDownloader::end_with(TransferResult& result) {
  if (!result.ok() && part_ && !resumable(*part_))
    part_->discard();
  // Only a transfer whose reports were begun (a body, or a refusal by the
  // server) makes a finished report.
  end_reports(result.ok());
}

bool RangeDownloader::on_head(const ResponseHead& head) {
  head_ = head;
  return true;
}

// The transport has checked the stop request before each piece.
bool RangeDownloader::on_data(const char* data, std::size_t size) {
  if (size == 0)
    return false;
  if (!body_open_ && !open_body())
    return false;
  if (!writer_->append(data, size)) {
    body_failure_ = TransferError::kWrite;
    return false;
  }
  std::lock_guard guard(lock_);
  downloaded_ += static_cast<int64_t>(size);
  return true;
}

bool RangeDownloader::open_body() {
  const int status = head_.status;
  if (!is_success_status(status)) {
    // An error page is not the video: drop it unread.
    body_failure_ = TransferError::kHttpStatus;
    return false;
  }
  answered_.etag = head_.header("ETag");
  answered_.last_modified = head_.header("Last-Modified");
  int64_t start = 0;
  if (status == kPartialContent) {
    const std::optional<ContentRange> range = content_range(head_.header("Content-Range"));
    if (!range) {
      body_failure_ = TransferError::kHttpStatus;
      return false;
    }
    answered_.total = range->total;
    const bool continues =
        range->first == offset_ && (!resume_ || same_remote_file(*resume_, answered_));
    if (!continues) {
      // Bytes of another file, or of another place in it.
      restart_ = true;
      return false;
    }
    answer_ = Answer::kRange;
    range_end_ = range->last;
    start = offset_;
  } else {
    answered_.total = head_.content_length > 0 ? head_.content_length : 0;
    answer_ = Answer::kWhole;
  }
  if (start == 0) {
    // The whole file from its first byte: whatever the .part held goes, and
    // the record names the file these bytes come from before any is written.
    int error = part_->size() != 0 || part_->record() ? part_->truncate(0) : 0;
    if (error == 0 && answered_.total > 0)
      error = part_->write_record(answered_);
    if (error != 0) {
      body_failure_ = TransferError::kFileOpen;
      body_errno_ = error;
      return false;
    }
    resume_.reset();
  }
  FileBlockWriterOptions writer_options;
  writer_options.block_bytes = options_.write_block_bytes;
  writer_options.max_blocks = options_.write_blocks;
  writer_options.disk = options_.disk;
  writer_ = std::make_unique<FileBlockWriter>(writer_options);
  const int error = writer_->open_at(part_->fd(), start);
  if (error != 0) {
    writer_.reset();
    body_failure_ = TransferError::kFileOpen;
    body_errno_ = error;
    return false;
  }
  total_ = answered_.total;
  {
    std::lock_guard guard(lock_);
    downloaded_ = start;
  }
  body_open_ = true;
  if (channel_ == 0) {
    {
      std::lock_guard guard(report_lock_);
      downloaded_at_last_report_ = start;
    }
    begin_reports();
  }
  if (channel_ != 0 && !ticking_) {
    reports_->tick(
        channel_,
        [this] {
          std::lock_guard guard(report_lock_);
          return make_report(ReportKind::progress);
        },
        options_.report_period_ms, options_.report_delay_ms);
    ticking_ = true;
  }
  return true;
}

void RangeDownloader::begin_reports() {
  if (!options_.callback || channel_ != 0)
    return;
  {
    std::lock_guard guard(report_lock_);
    if (reports_ == nullptr) {
      if (options_.reports == nullptr)
        own_reports_ = std::make_unique<ReportPump>();
      reports_ = options_.reports != nullptr ? options_.reports : own_reports_.get();
    }
    channel_ = reports_->open(options_.callback);
    start_time_ = std::chrono::steady_clock::now();
  }
  post_report(ReportKind::started);
}

void RangeDownloader::post_report(ReportKind kind) {
  std::lock_guard guard(report_lock_);
  if (channel_ != 0)
    reports_->post(channel_, make_report(kind));
}

ProgressReport RangeDownloader::make_report(ReportKind kind) {
  ProgressReport report;
  report.user_value = options_.user_value;
  report.kind = kind;
  report.total = total();
  report.downloaded = downloaded();
  if (report.total != 0) {
    report.remaining = report.total - report.downloaded;
    report.fraction = static_cast<float>(static_cast<double>(report.downloaded) /
                                         static_cast<double>(report.total));
  }
  if (report.downloaded > 0) {
    // Over the half second between reports, bytes / 512 is KiB per second.
    float sample = static_cast<float>(report.downloaded - downloaded_at_last_report_) / 512.0f;
    downloaded_at_last_report_ = report.downloaded;
    speed_window_.add_sample(sample);
    report.speed = speed_window_.mean();
    speed_.store(report.speed);
  }
  report.elapsed = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start_time_)
                                            .count());
  report.path = options_.path;
  return report;
}

void RangeDownloader::end_reports(bool succeeded) {
  if (channel_ == 0)
    return;
  // Every earlier report is delivered before finished is made.
  reports_->close(channel_);
  ticking_ = false;
  ProgressReport report;
  {
    std::lock_guard guard(report_lock_);
    report = make_report(ReportKind::finished);
    channel_ = 0;
  }
  report.succeeded = succeeded;
  try {
    options_.callback(report);
  } catch (...) {
    // The transfer has ended either way.
  }
}

}  // namespace pelmora
