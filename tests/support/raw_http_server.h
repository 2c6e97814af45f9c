// RawHttpServer: a loopback HTTP/1.1 server on plain sockets for tests.
//
// It binds 127.0.0.1 on a free port, serves each connection on its own thread
// (keep-alive included) and records every request exactly as it arrived:
// request line, header lines in wire order and letter case, body. Answers come
// from a canned RawResponse per path (query ignored), else from the handler,
// else "404". A RawResponse can also misbehave on purpose: delay, stall after
// the head, close in the middle of the body, no or a wrong Content-Length.
//
//   RawHttpServer server;
//   server.set_response("/a", RawResponse::ok("hello"));
//   ... request server.url("/a") ...
//   EXPECT_EQ(server.last_request().header("Accept"), "*/*");
//
// All members are thread-safe; the handler runs on connection threads. The
// destructor wakes every sleeping or blocked connection and joins all threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pelmora::test {

struct RecordedRequest {
  std::string method;                     // "GET"
  std::string target;                     // "/path?query", or the full URL via a proxy
  std::string request_line;               // "GET /path HTTP/1.1"
  std::vector<std::string> header_lines;  // "Name: value", wire order, no CR LF
  std::string body;
  std::string raw;  // head and body exactly as received

  // Target without the query.
  std::string path() const;
  // Value of the first header of that name (letter case ignored), trimmed; "" if absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct RawResponse {
  static constexpr std::size_t kWholeBody = static_cast<std::size_t>(-1);

  int status = 200;
  std::string reason;                // empty: "OK" or a standard phrase
  std::vector<std::string> headers;  // extra lines, e.g. "Set-Cookie: a=1; path=/"
  std::string body;

  int delay_ms = 0;                                 // wait before sending anything
  int stall_after_head_ms = 0;                      // send the head, then wait before the body
  std::size_t close_after_body_bytes = kWholeBody;  // send this much body, then close
  bool omit_content_length = false;                 // body ends when the connection closes
  std::optional<long long> content_length;          // announce this instead of body.size()
  bool close_connection = false;                    // add "Connection: close" and close afterwards

  static RawResponse ok(std::string body);
  static RawResponse with_status(int status, std::string body = {});
  static RawResponse redirect(std::string location, int status = 302);
};

class RawHttpServer {
 public:
  using Handler = std::function<RawResponse(const RecordedRequest&)>;

  RawHttpServer();  // aborts the test program when no loopback port can be bound
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path = "/") const;

  void set_response(const std::string& path, RawResponse response);
  void set_handler(Handler handler);

  std::vector<RecordedRequest> requests() const;
  RecordedRequest last_request() const;  // empty record when none arrived
  std::size_t request_count() const;
  void clear_requests();

  // Closes the listener and every connection, joins all threads (idempotent).
  void stop();

 private:
  struct Connection;

  void accept_loop();
  void serve(Connection* connection);
  void reap_finished();
  RawResponse answer_for(const RecordedRequest& request) const;
  bool sleep_unless_stopped(int ms);

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::string, RawResponse> responses_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread accept_thread_;
};

}  // namespace pelmora::test
