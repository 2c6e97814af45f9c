#include "download/range_downloader.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "download/file_block_writer.h"
#include "download/report_relay.h"

namespace pelmora {

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_success_status(long status) {
  return status == 200 || status == 206;
}

struct CurlHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    if (handle)
      curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
  }
};

}  // namespace

struct RangeDownloaderCallbacks {
  static size_t write(char* data, size_t size, size_t count, void* self) {
    // Nothing may unwind through libcurl; a failure here ends the transfer.
    try {
      return static_cast<RangeDownloader*>(self)->on_body(data, size * count);
    } catch (...) {
      return 0;
    }
  }
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<RangeDownloader*>(self)->abort_requested() ? 1 : 0;
  }
};

std::string part_path_for(const std::string& video_path) {
  return video_path + ".part";
}

RangeDownloader::RangeDownloader() = default;

RangeDownloader::~RangeDownloader() {
  stop();
}

bool RangeDownloader::start(RangeDownloadOptions options) {
  if (worker_.joinable() || result_.error != TransferError::kPending)
    return false;
  if (options.address.empty() || options.path.empty()) {
    std::lock_guard guard(lock_);
    result_.error = TransferError::kRefused;
    return false;
  }
  init_curl_once();
  options_ = std::move(options);
  part_path_ = part_path_for(options_.path);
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
  CurlHandle curl;
  if (!curl.handle) {
    result.error = TransferError::kTransport;
    result.curl_code = CURLE_FAILED_INIT;
    return result;
  }
  CURL* h = curl.handle;
  char error_text[CURL_ERROR_SIZE] = {};
  curl.headers = curl_slist_append(curl.headers, kRangeHeader);
  // The platform client sent no accept types; an empty value drops curl's default.
  curl.headers = curl_slist_append(curl.headers, "Accept:");

  curl_easy_setopt(h, CURLOPT_URL, options_.address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  if (!options_.referer.empty())
    curl_easy_setopt(h, CURLOPT_REFERER, options_.referer.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);
  // The address comes from a service answer: never let it name a local file.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout_ms));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_timeout_seconds));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, options_.receive_buffer_bytes);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &RangeDownloaderCallbacks::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &RangeDownloaderCallbacks::progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

  curl_ = h;
  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_ = nullptr;

  std::string curl_message =
      code == CURLE_OK ? "" : (error_text[0] ? error_text : curl_easy_strerror(code));
  if (body_open_) {
    result = finish_body(code, curl_message);
    result.http_status = static_cast<int>(status);
    return result;
  }

  // Nothing was written: the video file was never touched.
  result.http_status = static_cast<int>(status);
  result.total = total();
  if (abort_requested()) {
    result.error = TransferError::kStopped;
  } else if (body_failure_ == TransferError::kFileOpen) {
    result.error = TransferError::kFileOpen;
    result.write_errno = body_errno_;
    result.message = std::strerror(body_errno_);
  } else if (status != 0 && !is_success_status(status) &&
             (code == CURLE_OK || body_failure_ == TransferError::kHttpStatus)) {
    // Refused by the server: started then finished, so the row shows the failure.
    result.error = TransferError::kHttpStatus;
    begin_reports();
    end_reports(false);
  } else if (code != CURLE_OK) {
    result.error = TransferError::kTransport;
    result.curl_code = code;
    result.message = curl_message;
  } else {
    result.error = TransferError::kEmptyBody;
  }
  return result;
}

TransferResult RangeDownloader::finish_body(int curl_code, const std::string& curl_message) {
  TransferResult result;
  result.total = total();
  const bool cut =
      curl_code != CURLE_OK && !abort_requested() && body_failure_ != TransferError::kWrite;
  // The timer stops first so that no progress report follows read_failed.
  timer_.stop_timer();
  if (cut)
    post_report(ReportKind::read_failed);

  int write_error = writer_->close();
  writer_.reset();
  body_open_ = false;
  int64_t received = downloaded();

  if (abort_requested()) {
    result.error = TransferError::kStopped;
  } else if (write_error != 0 || body_failure_ == TransferError::kWrite) {
    result.error = TransferError::kWrite;
    result.write_errno = write_error != 0 ? write_error : EIO;
    result.message = std::strerror(result.write_errno);
  } else if (curl_code != CURLE_OK) {
    result.error = TransferError::kTransport;
    result.curl_code = curl_code;
    result.message = curl_message;
  } else if (result.total > 0 && received != result.total) {
    result.error = TransferError::kShortBody;
  } else {
    std::error_code ec;
    std::filesystem::rename(part_path_, options_.path, ec);
    if (ec) {
      result.error = TransferError::kWrite;
      result.write_errno = ec.value();
      result.message = ec.message();
    } else {
      result.error = TransferError::kNone;
    }
  }
  if (!result.ok()) {
    std::error_code ignored;
    std::filesystem::remove(part_path_, ignored);
  }
  end_reports(result.ok());
  return result;
}

std::size_t RangeDownloader::on_body(const char* data, std::size_t size) {
  if (size == 0)
    return 0;
  if (abort_requested())
    return 0;
  if (!body_open_ && !open_body())
    return 0;
  if (!writer_->append(data, size)) {
    body_failure_ = TransferError::kWrite;
    return 0;
  }
  std::lock_guard guard(lock_);
  downloaded_ += static_cast<int64_t>(size);
  return size;
}

bool RangeDownloader::open_body() {
  CURL* h = static_cast<CURL*>(curl_);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  total_ = length > 0 ? static_cast<int64_t>(length) : 0;
  if (!is_success_status(status)) {
    // An error page is not the video: drop it unread.
    body_failure_ = TransferError::kHttpStatus;
    return false;
  }
  FileBlockWriterOptions writer_options;
  writer_options.block_bytes = options_.write_block_bytes;
  writer_options.max_blocks = options_.write_blocks;
  writer_ = std::make_unique<FileBlockWriter>(writer_options);
  int error = writer_->open(part_path_);
  if (error != 0) {
    writer_.reset();
    body_failure_ = TransferError::kFileOpen;
    body_errno_ = error;
    return false;
  }
  body_open_ = true;
  begin_reports();
  if (relay_) {
    RepeatingTimerOptions timer_options;
    timer_options.period_ms = options_.report_period_ms;
    timer_options.initial_delay_ms = options_.report_delay_ms;
    timer_.start_timer([this] { post_report(ReportKind::progress); }, timer_options);
  }
  return true;
}

void RangeDownloader::begin_reports() {
  if (!options_.callback)
    return;
  {
    std::lock_guard guard(report_lock_);
    relay_ = std::make_unique<ReportRelay>(options_.callback);
    start_time_ = std::chrono::steady_clock::now();
  }
  post_report(ReportKind::started);
}

void RangeDownloader::post_report(ReportKind kind) {
  std::lock_guard guard(report_lock_);
  if (relay_)
    relay_->post(make_report(kind));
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
  }
  report.elapsed = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start_time_)
                                            .count());
  report.path = options_.path;
  return report;
}

void RangeDownloader::end_reports(bool succeeded) {
  if (!relay_)
    return;
  timer_.stop_timer();
  // Every earlier report is delivered before finished is made.
  relay_->close();
  ProgressReport report;
  {
    std::lock_guard guard(report_lock_);
    report = make_report(ReportKind::finished);
    relay_.reset();
  }
  report.succeeded = succeeded;
  try {
    options_.callback(report);
  } catch (...) {
    // The transfer has ended either way.
  }
}

}  // namespace pelmora
