// FakeMediaServer: a loopback media server (cpp-httplib on 127.0.0.1) for the
// avatar upload tests, in the two shapes the upload must talk to.
//
// Emby: digit ids; persons written as {"Name","ServerId","Id","Type",...,
//   "BackdropImageTags",...} with raw UTF-8 names; StartIndex/Limit paging;
//   every route also under "/emby"; the key from X-Emby-Token, api_key or an
//   Authorization/X-Emby-Authorization header with Token="..."; upload 200.
// Jellyfin (legacy authorization off): 32-hex ids; "ChannelId":null between
//   "Id" and "Type"; non-ASCII names as \uXXXX escapes; Limit honoured but
//   StartIndex ignored (the answer says "StartIndex":0); "/emby/..." is 404;
//   only `Authorization: MediaBrowser Token="KEY"` authenticates; 400 for a
//   Content-Type it cannot map to an image format (image/jpg); upload 204.
// Both: the upload body is Base64 (500 otherwise), a missing or wrong key
// gives 401 with an empty body, an unknown id 404. Every request is recorded
// before it is answered.
//
//   FakeMediaServer server(MediaServerShape::kJellyfin, "KEY");
//   std::string id = server.add_person("样例UP主");
//   ... upload against server.origin() ...
//   EXPECT_EQ(server.primary_image(id), jpeg_bytes);
//
// All members are thread-safe.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace pelmora::test {

enum class MediaServerShape { kEmby, kJellyfin };

struct MediaRequest {
  std::string method;
  std::string path;    // as the server saw it, query excluded
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int status = 0;  // the answer given

  // First value of a header (letter case ignored); "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class FakeMediaServer {
 public:
  // Starts listening at once; aborts the test program when no port is free.
  FakeMediaServer(MediaServerShape shape, std::string api_key);
  ~FakeMediaServer();
  FakeMediaServer(const FakeMediaServer&) = delete;
  FakeMediaServer& operator=(const FakeMediaServer&) = delete;

  MediaServerShape shape() const { return shape_; }
  std::string origin() const;  // "http://127.0.0.1:PORT"
  int port() const { return port_; }

  // Adds a person at the end of the list and returns its id.
  std::string add_person(const std::string& name);

  // Answers every upload with this status instead (0: the normal answer).
  void set_upload_status(int status);

  // While held, persons requests wait (after being recorded) until released.
  void hold_persons();
  void release_persons();

  std::vector<MediaRequest> requests() const;
  // Requests whose path contains `part`.
  std::vector<MediaRequest> requests_to(std::string_view part) const;
  // Waits until `count` requests arrived; false after `timeout_ms`.
  bool wait_for_requests(std::size_t count, int timeout_ms = 10000) const;
  // Decoded bytes of the person's stored primary image; "" when none.
  std::string primary_image(const std::string& id) const;

  void stop();

 private:
  struct Person {
    std::string name;
    std::string id;
  };

  void answer_persons(const httplib::Request& request, httplib::Response& response);
  void answer_upload(const httplib::Request& request, httplib::Response& response);
  bool authorised(const httplib::Request& request) const;
  std::string persons_json(const std::vector<Person>& persons, std::size_t total) const;
  void record(const httplib::Request& request, int status);

  const MediaServerShape shape_;
  const std::string api_key_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Person> persons_;
  std::map<std::string, std::string> images_;
  std::vector<MediaRequest> requests_;
  int upload_status_ = 0;
  bool held_ = false;
  bool stopping_ = false;
  int next_number_ = 0;
};

}  // namespace pelmora::test
