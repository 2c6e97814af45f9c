// Helpers for tests of the download engine: queuing a task the way the add
// procedure does, and FakePlayService, a loopback play-address and file
// server (on RawHttpServer) whose file answers can be held back per cid.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "download/dispatcher.h"
#include "download/task_board.h"
#include "service/service_session.h"
#include "tests/support/raw_http_server.h"
#include "ui/live_settings.h"
#include "ui/status_line.h"

namespace pelmora::test {

// The task text of one part, with the keys the library builder writes.
std::string task_record(std::string_view aid, std::string_view cid, const std::string& video_path,
                        int row);
// What the download engine and the dispatcher work on, made for a test
// (the program's process-wide objects hold the same).
struct DownloadObjects {
  LiveSettings settings;
  StatusLine status_line;
  TaskQueue task_queue;
  DownloadList download_list;
  ListLock list_lock;
  std::unique_ptr<ServiceSession> session;  // made by use_service
};
TaskBoard task_board(DownloadObjects& objects);
DispatcherInputs dispatcher_inputs(DownloadObjects& objects);
// Engine options whose transfers report often and give up on a stall soon,
// so that tests see progress and failures quickly.
DownloadEngineOptions quick_reports();
// A session for `hosts` with the quick manners of quick_session_options().
void use_service(DownloadObjects& objects, const ServiceHosts& hosts);

// Appends a row, queues its task and fills cells 0 to 2, under the list lock.
int queue_task(TaskBoard board, std::string_view aid, std::string_view cid,
               const std::string& video_path);
inline int queue_task(DownloadObjects& objects, std::string_view aid, std::string_view cid,
                      const std::string& video_path) {
  return queue_task(task_board(objects), aid, cid, video_path);
}
// Bytes of a test file; differs per seed.
std::string file_body(std::size_t size, std::string_view seed);

class FakePlayService {
 public:
  FakePlayService();
  ~FakePlayService();  // opens every gate, then stops the server

  std::string origin() const;  // for ServiceHosts::api_host
  // The file the play address of this cid names; 20000 bytes when not set.
  void set_file(const std::string& cid, std::string body);
  std::string file(const std::string& cid) const;
  // GETs of this cid's file wait until the gate opens.
  void close_gate(const std::string& cid);
  void open_gate(const std::string& cid);
  int file_requests(const std::string& cid) const;
  // The most file GETs the server held at once.
  int peak_held() const;
  int held() const;
  // Waits until `count` GETs are held; false after 10 s.
  bool wait_held(int count);

  RawHttpServer& server() { return server_; }

 private:
  RawResponse answer(const RecordedRequest& request);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> files_;
  std::set<std::string> closed_;
  std::map<std::string, int> requests_;
  int held_ = 0;
  int peak_held_ = 0;
  bool closing_ = false;
  RawHttpServer server_;  // last: its threads stop before the members above go
};

}  // namespace pelmora::test
