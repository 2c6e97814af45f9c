/*
 * Builds the objects a download-engine test works on, along with a loopback fake of the play
 * service. The task helpers write a row's task record as JSON and queue it through queue_row,
 * while task_board and dispatcher_inputs hand out references into one DownloadObjects, which must
 * outlive them. FakePlayService answers play-address requests with a link back to itself and
 * serves each cid's file, holding GETs while that cid's gate is closed. All counters and gates sit
 * under one mutex, and one condition variable wakes both held requests and wait_held.
 */
#include "tests/support/download_fixture.h"

#include <chrono>
#include <filesystem>

#include "tests/support/quick_session.h"
#include "ui/download_list.h"
#include "ui/form_defaults.h"
#include "web/json_doc.h"

namespace pelmora::test {

namespace {

constexpr std::size_t kDefaultFileBytes = 20000;

// The name must follow ? or &, so asking for "cid" does not match "xcid=". The value runs to the
// next & or to the end. For example, "/x/player/playurl?bvid=B&cid=42" gives "42"; a missing name
// gives empty text.
std::string query_value(std::string_view target, std::string_view name) {
  const std::string key = std::string(name) + "=";
  std::size_t at = target.find("?" + key);
  if (at == std::string_view::npos)
    at = target.find("&" + key);
  if (at == std::string_view::npos)
    return {};
  // The added 1 skips the leading ? or & that was found along with the key.
  at += key.size() + 1;
  return std::string(target.substr(at, target.find('&', at) - at));
}

}  // namespace

std::string task_record(std::string_view aid, std::string_view cid, const std::string& video_path,
                        int row) {
  // The folder is the video's parent, and the cover path is fanart.jpg inside it. The row number
  // is stored as the task id.
  const std::string folder = std::filesystem::path(video_path).parent_path().string();
  JsonDoc record;
  record.set_text("aid", aid);
  record.set_text("cid", cid);
  record.set_text("目录路径", folder);
  record.set_text("视频路径", video_path);
  record.set_text("封面路径", folder + "/fanart.jpg");
  record.set_text("封面地址", "");
  record.set_number("任务ID", row);
  return record.to_text();
}

int queue_task(TaskBoard board, std::string_view aid, std::string_view cid,
               const std::string& video_path) {
  // The row's first cell is the video file's stem and the other two are empty. queue_row supplies
  // the row number the record is built from.
  return queue_row(board, {std::filesystem::path(video_path).stem().string(), "", ""},
                   [&](int row) { return task_record(aid, cid, video_path, row); });
}

TaskBoard task_board(DownloadObjects& objects) {
  return {objects.list_lock, objects.download_list, objects.task_queue};
}

DispatcherInputs dispatcher_inputs(DownloadObjects& objects) {
  // The lambdas capture objects by reference and read settings and session at each call, so a
  // session set later by use_service is still seen.
  return {task_board(objects), objects.status_line,
          [&objects] { return objects.settings.download(); },
          [&objects] { return objects.session.get(); }};
}

DownloadEngineOptions quick_reports() {
  DownloadEngineOptions options;
  options.transfer.report_period_ms = 20;
  options.transfer.report_delay_ms = 10;
  options.transfer.stall_timeout_seconds = 10;
  return options;
}

void use_service(DownloadObjects& objects, const ServiceHosts& hosts) {
  ServiceSessionOptions options = quick_session_options();
  options.hosts = hosts;
  // The status callback keeps a raw pointer, so objects must outlive the session it builds.
  StatusLine* status = &objects.status_line;
  options.show_status = [status](std::string_view message) { status->show_status(message); };
  objects.session = std::make_unique<ServiceSession>(std::move(options));
}

// The seed is hashed into a starting value, then each byte takes bits 16 to 23 of a multiply-add
// step. The same size and seed always give the same bytes.
std::string file_body(std::size_t size, std::string_view seed) {
  std::string body(size, '\0');
  unsigned value = 2166136261u;
  for (char c : seed) value = (value ^ static_cast<unsigned char>(c)) * 16777619u;
  for (std::size_t i = 0; i < size; ++i) {
    value = value * 1103515245u + 12345u;
    body[i] = static_cast<char>(value >> 16);
  }
  return body;
}

FakePlayService::FakePlayService() {
  server_.set_handler([this](const RecordedRequest& request) { return answer(request); });
}

// closing_ and the emptied gate set release every GET waiting in answer() before the server is
// stopped.
FakePlayService::~FakePlayService() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    closed_.clear();
  }
  changed_.notify_all();
  server_.stop();
}

std::string FakePlayService::origin() const {
  // The URL of "/" without its last character, the trailing slash, is the bare origin.
  std::string url = server_.url("/");
  url.pop_back();
  return url;
}

void FakePlayService::set_file(const std::string& cid, std::string body) {
  std::lock_guard lock(mutex_);
  files_[cid] = std::move(body);
}

std::string FakePlayService::file(const std::string& cid) const {
  std::lock_guard lock(mutex_);
  auto found = files_.find(cid);
  // An unset cid gets 20000 bytes seeded by the cid itself, so each cid has its own content.
  return found != files_.end() ? found->second : file_body(kDefaultFileBytes, cid);
}

void FakePlayService::close_gate(const std::string& cid) {
  std::lock_guard lock(mutex_);
  closed_.insert(cid);
}

void FakePlayService::open_gate(const std::string& cid) {
  {
    std::lock_guard lock(mutex_);
    closed_.erase(cid);
  }
  changed_.notify_all();
}

int FakePlayService::file_requests(const std::string& cid) const {
  std::lock_guard lock(mutex_);
  auto found = requests_.find(cid);
  return found != requests_.end() ? found->second : 0;
}

int FakePlayService::peak_held() const {
  std::lock_guard lock(mutex_);
  return peak_held_;
}

int FakePlayService::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool FakePlayService::wait_held(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
}

RawResponse FakePlayService::answer(const RecordedRequest& request) {
  const std::string path = request.path();
  if (path == "/x/player/playurl") {
    const std::string cid = query_value(request.target, "cid");
    // The play address points back to this server at /file/<cid>.mp4, so the file request comes
    // here too.
    return RawResponse::ok(R"({"code":0,"message":"0","data":{"durl":[{"url":")" + origin() +
                           "/file/" + cid + R"(.mp4?platform=html5"}]}})");
  }
  if (!path.starts_with("/file/") || !path.ends_with(".mp4"))
    return RawResponse::with_status(404, "not here");
  // This strips "/file/" (6 characters) and ".mp4" (4): "/file/42.mp4" has size 12 and gives
  // substr(6, 2), which is "42".
  const std::string cid = path.substr(6, path.size() - 10);
  const std::string body = file(cid);
  // A HEAD gives only the length, and is neither counted nor held at the gate.
  if (request.method == "HEAD") {
    RawResponse head = RawResponse::ok("");
    head.content_length = static_cast<long long>(body.size());
    return head;
  }
  // Each GET is counted and held under the lock. The notify lets wait_held see the new count, and
  // the wait ends once the gate is open or the service is closing.
  std::unique_lock lock(mutex_);
  ++requests_[cid];
  ++held_;
  peak_held_ = std::max(peak_held_, held_);
  changed_.notify_all();
  changed_.wait(lock, [&] { return closing_ || closed_.count(cid) == 0; });
  --held_;
  changed_.notify_all();
  return RawResponse::ok(body);
}

}  // namespace pelmora::test
