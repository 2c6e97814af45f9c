// The sample video service: a loopback HTTP server (127.0.0.1 only) that
// stands in for the video service's API, space, video-page, comment, image, file and
// login hosts at once, answering from the fixture files of its data folder.
// Tests start it in-process and point all four service hosts at origin();
// pelmora-sample-service runs it as a program for the offline demo.
//
// Any thread may call any member; the fault switches, rules and file sizes
// may change while requests are served. Failures are results: start() gives
// false and error() the reason.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "service/service_hosts.h"
#include "tools/sample_service/sample_catalog.h"
#include "tools/sample_service/sample_dash.h"
#include "tools/sample_service/sample_fault.h"
#include "tools/sample_service/sample_login.h"
#include "tools/sample_service/sample_rules.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pelmora {

struct SampleAnswer;

struct SampleServiceOptions {
  int port = 0;  // 0: any free port
  std::string data_dir = PELMORA_SAMPLE_DATA_DIR;
  int threads = 16;  // requests served at once
  // > 0: uploader kScaleSpaceMid with this many generated videos (see
  // SampleCatalog::add_scale_space).
  int scale_space_videos = 0;
  // > 0: every video file is this many synthetic bytes unless set_file_size
  // names another size for its cid.
  std::uint64_t file_size = 0;
  // How QR keys move by themselves (set_qr_schedule changes it later).
  QrSchedule qr_schedule;
  // Who a QR login logs in (set_login_account changes it later).
  SampleAccountKind login_account = SampleAccountKind::kNormal;
};

// One request as received, for asserts.
struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;

  // First value of a header, case-insensitive; empty when absent.
  std::string header(std::string_view name) const;
};

class SampleService {
 public:
  explicit SampleService(SampleServiceOptions options = {});
  ~SampleService();  // stops
  SampleService(const SampleService&) = delete;
  SampleService& operator=(const SampleService&) = delete;

  // Loads the data and listens on 127.0.0.1; false (see error()) when the
  // data is bad, the port is taken or it already runs.
  bool start();
  // Ends the server thread after the requests in progress; waits and stalls
  // are cut short. Safe to call twice.
  void stop();
  bool running() const;
  int port() const;
  std::string origin() const;  // "http://127.0.0.1:PORT"
  // All four service hosts (API, space, video page, comment) set to origin().
  ServiceHosts hosts() const;
  std::string error() const;
  const SampleCatalog& catalog() const { return catalog_; }

  // Fault switches by path prefix, e.g. "/x/web-interface/view".
  void set_fault(std::string path_prefix, Fault fault);
  void clear_fault(std::string_view path_prefix);
  void clear_faults();

  void set_rules(const ServiceRules& rules);
  ServiceRules rules() const;

  // The play address of this cid then names a synthetic file of `bytes`.
  void set_file_size(std::uint64_t cid, std::uint64_t bytes);
  // Every video file then carries another ETag and Last-Modified, as when
  // the files behind the addresses were replaced: a resume must start over.
  void change_file_versions();

  // QR login. The key of the newest QR code (empty before the first).
  std::string last_qr_key() const;
  // Pins a key to a state from its next poll on (kConfirmed logs in once);
  // false for a key never issued.
  bool set_qr_state(std::string_view qrcode_key, QrState state);
  // The next QR code issued answers 86038 from its first poll.
  void expire_next_qr_code();
  void set_qr_schedule(const QrSchedule& schedule);
  void set_login_account(SampleAccountKind account);
  // A login without the QR dance: its cookies, valid at once.
  SampleLoginCookies sign_in(SampleAccountKind account);
  // Every login so far is over: its SESSDATA counts as logged out.
  void expire_sessions();

  // DASH play answers list no quality above `qn` (0: the account decides).
  void set_quality_ceiling(int qn);
  // The primary address of every DASH track answers this HTTP status (403,
  // 404, ...) while its backup addresses work; 0 serves it again.
  void set_primary_track_status(int http_status);

  // A held-back video is left out of every listing (uploader lists and the
  // archive search, favourites, collections, series, watch later) and of
  // their totals until released, as if it had not been published yet; its
  // own pages still answer. Releasing an id never held does nothing.
  void hold_back_video(std::string_view bvid);
  void release_video(std::string_view bvid);

  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> requests_to(std::string_view path_prefix) const;
  std::size_t count_requests(std::string_view path_prefix) const;
  void clear_requests();

 private:
  void serve(const httplib::Request& request, httplib::Response& response);
  // The answer of a today rule that refuses the request, if one does.
  std::optional<SampleAnswer> rule_answer(const httplib::Request& request,
                                          const ServiceRules& rules);
  SampleAnswer route(const httplib::Request& request, const ServiceRules& rules);
  // A desktop browser's User-Agent (no MSIE) with a Referer of the video site.
  bool from_browser_page(const httplib::Request& request) const;
  // The account of the request's SESSDATA cookie, if it is a valid login.
  std::optional<SampleAccountKind> account_of(const httplib::Request& request) const;
  SampleAnswer nav_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer qr_generate_answer(const ServiceRules& rules);
  SampleAnswer qr_poll_answer(const httplib::Request& request, const ServiceRules& rules);
  // Nullopt when w_rid matches the sample's keys, else the -352 answer.
  std::optional<SampleAnswer> signature_refusal(const httplib::Request& request,
                                                const ServiceRules& rules) const;
  SampleAnswer archives_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer tag_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer view_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer detail_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer uploader_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer favourites_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer collection_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer series_answer(const httplib::Request& request, const ServiceRules& rules) const;
  // The paged call of today's web, or with `paged` false the old one that gives the whole list.
  SampleAnswer watch_later_answer(const httplib::Request& request, const ServiceRules& rules,
                                  bool paged) const;
  HeldVideos held_videos() const;
  SampleAnswer play_answer(const httplib::Request& request, const ServiceRules& rules) const;
  SampleAnswer dash_play_answer(const httplib::Request& request, const SamplePart& part,
                                const ServiceRules& rules) const;
  SampleAnswer comment_answer(std::string_view cid, const ServiceRules& rules) const;
  SampleAnswer video_page_answer(std::string_view bvid, const ServiceRules& rules) const;
  SampleAnswer file_answer(const std::string& file, std::string_view content_type) const;
  // A file of the data folder, read once; nullopt when missing.
  std::optional<std::string> data_file(const std::string& relative_path) const;
  SampleAnswer video_file_answer(const httplib::Request& request) const;
  // A DASH track on its primary or a backup path.
  SampleAnswer track_file_answer(const httplib::Request& request) const;
  // ETag and Last-Modified of this file version; drops the ranges of a
  // request whose If-Range names another version.
  void add_validators(SampleAnswer& answer, std::string_view name,
                      const httplib::Request& request) const;
  std::string json_text(const SampleJson& value, const ServiceRules& rules) const;
  void deliver(SampleAnswer answer, const Fault& fault, httplib::Response& response);
  // Sleeps up to `ms`; false when stop() cut it short.
  bool pause(int ms);

  SampleServiceOptions options_;
  SampleCatalog catalog_;
  DashTracks dash_;
  SampleLogin login_;
  FaultTable faults_;
  std::atomic<int> port_{0};
  std::atomic<int> file_version_{1};
  std::atomic<int> quality_ceiling_{0};
  std::atomic<int> primary_track_status_{0};

  mutable std::mutex lifecycle_mutex_;  // guards start, stop and the members below
  bool loaded_ = false;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string error_;
  ServiceRules rules_;
  int refusals_left_ = 0;                                           // of rules_.refusal_burst
  std::deque<std::chrono::steady_clock::time_point> recent_calls_;  // /x/ calls, last second
  std::map<std::uint64_t, std::uint64_t> file_sizes_;
  HeldVideos held_;
  std::vector<ReceivedRequest> requests_;
  mutable std::map<std::string, std::string, std::less<>> files_;  // data files read so far
};

}  // namespace pelmora
