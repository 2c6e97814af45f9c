// Fault switches of the sample service: how the answer to a matching request
// is spoiled. A FaultTable is shared by the server's worker threads and the
// test thread that sets the switches; every operation takes its own lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace pelmora {

enum class FaultKind {
  kNone,            // the normal answer (delay and pacing still apply)
  kRefuse,          // {"code":-412,"message":"请求被拦截"}, HTTP status 412 unless http_status
  kServiceError,    // HTTP 200, {"code":code,"message":message}
  kHttpStatus,      // http_status (404 unless set) with a small HTML page
  kEmptyBody,       // HTTP 200, "Content-Length: 0"
  kCutBody,         // the full Content-Length announced, half the body sent, then closed
  kStallBody,       // the full Content-Length announced, half sent, then stall_ms of silence
  kChunked,         // the full body in chunks, no Content-Length
  kCloseDelimited,  // the full body, no Content-Length, closed at the end
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  int delay_ms = 0;  // wait before the status line
  int code = -404;   // kServiceError
  std::string message = "啥都木有";
  int http_status = 0;     // kRefuse, kHttpStatus; 0 picks the kind's usual status
  int piece_bytes = 0;     // > 0: body written in pieces of this size ...
  int piece_delay_ms = 0;  // ... with this wait before each piece after the first
  int stall_ms = 30000;    // kStallBody
  // Only requests whose path-and-query holds this text match (empty: all).
  std::string query_contains;
  std::string method;  // only this method, e.g. "HEAD" (empty: all)
  int times = -1;      // requests it spoils before it clears itself; -1 until cleared
};

// Faults keyed by path prefix ("/x/web-interface/view", "/video-files/"),
// query_contains and method. The longest matching prefix wins; on a tie, the
// one with more of query_contains and method set.
class FaultTable {
 public:
  void set(std::string path_prefix, Fault fault);
  void clear(std::string_view path_prefix);  // every fault of this prefix
  void clear_all();
  // The fault for this request, counting it against `times`.
  std::optional<Fault> take(std::string_view method, std::string_view path,
                            std::string_view target);

 private:
  std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, std::string>, Fault> faults_;
};

}  // namespace pelmora
