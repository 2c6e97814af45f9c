/*
 * Serves HTTP/1.1 by hand on a loopback socket: an accept thread gives each connection its own
 * thread, which splits requests by the blank line and Content-Length, records each one, picks a
 * canned response by path or else the handler, and writes it with whatever delays, stalls, wrong
 * lengths, cut bodies or closes the response asks for. One mutex guards the recorded requests,
 * canned responses, handler, connection list and stopping flag. stop() wakes the accept loop
 * through a pipe, shuts down open sockets, ends delays through stop_cv_, and joins every thread;
 * finished connection threads are joined on each new accept.
 */
#include "tests/support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "web/http_text.h"

namespace pelmora::test {

// Owned by connections_; serve() sets done as its last step under the mutex, which is when
// reap_finished may join the thread.
struct RawHttpServer::Connection {
  int fd = -1;
  // serve() clears this before closing the fd, so stop() only shuts down descriptors the
  // connection still owns.
  bool open = true;  // guarded by mutex_: stop() may shut the socket down while open
  bool done = false;
  std::thread thread;
};

namespace {

std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // Any status not listed gets the generic phrase "Status".
      return "Status";
  }
}

bool read_more(int fd, std::string& buffer) {
  char chunk[16384];
  ssize_t got = recv(fd, chunk, sizeof chunk, 0);
  // Returns false both on orderly close by the peer (0) and on error.
  if (got <= 0)
    return false;
  buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a send to a peer-closed socket fail with an error instead of raising
    // SIGPIPE; the loop resends whatever a partial send left.
    ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string_view header_line_name(std::string_view line) {
  return trim_spaces(line.substr(0, line.find(':')));
}

RecordedRequest parse_head(std::string_view head) {
  RecordedRequest request;
  // The first line is the request line, whose first two words are the method and target; empty
  // lines are skipped and the rest are kept as raw header lines.
  std::vector<std::string_view> lines = split_text(head, "\r\n");
  request.request_line = std::string(lines.front());
  std::vector<std::string_view> words = split_text(lines.front(), " ");
  request.method = std::string(words[0]);
  if (words.size() > 1)
    request.target = std::string(words[1]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty())
      request.header_lines.emplace_back(lines[i]);
  }
  return request;
}

std::size_t content_length_of(const RecordedRequest& request) {
  std::string text = request.header("Content-Length");
  std::size_t length = 0;
  // from_chars leaves length at 0 when the header is missing or not a number, so such a request is
  // read as having no body.
  std::from_chars(text.data(), text.data() + text.size(), length);
  return length;
}

}  // namespace

std::string RecordedRequest::path() const {
  return target.substr(0, target.find('?'));
}

// Returns the trimmed value of the first line whose name matches in any letter case; lines without
// a colon are skipped.
std::string RecordedRequest::header(std::string_view name) const {
  for (const std::string& line : header_lines) {
    if (line.find(':') == std::string::npos)
      continue;
    if (equals_ignore_case(header_line_name(line), name)) {
      return std::string(trim_spaces(std::string_view(line).substr(line.find(':') + 1)));
    }
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(header_lines.begin(), header_lines.end(), [&](const std::string& line) {
    return line.find(':') != std::string::npos && equals_ignore_case(header_line_name(line), name);
  });
}

RawResponse RawResponse::ok(std::string body) {
  RawResponse response;
  response.body = std::move(body);
  return response;
}

RawResponse RawResponse::with_status(int status, std::string body) {
  RawResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

RawResponse RawResponse::redirect(std::string location, int status) {
  RawResponse response;
  response.status = status;
  response.headers.push_back("Location: " + location);
  response.body = "moved";
  return response;
}

RawHttpServer::RawHttpServer() {
  // Port 0 lets the kernel choose a free loopback port, read back by getsockname; any failed step,
  // including the wake pipe, aborts the test program.
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe(wake_pipe_) != 0) {
    std::perror("RawHttpServer");
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
  stop();
}

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawHttpServer::set_response(const std::string& path, RawResponse response) {
  std::lock_guard lock(mutex_);
  responses_[path] = std::move(response);
}

void RawHttpServer::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest RawHttpServer::last_request() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

std::size_t RawHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void RawHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// Only the first call does anything. Shutting the sockets down under the lock makes serve threads
// blocked in recv return, the notify ends their delays, and the pipe byte wakes poll.
void RawHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return;
    stopping_ = true;
    for (auto& connection : connections_) {
      if (connection->open)
        shutdown(connection->fd, SHUT_RDWR);
    }
  }
  stop_cv_.notify_all();
  char wake = 1;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe_[1], &wake, 1);
  // The accept thread is joined first so no connection can be added after the list is swapped out.
  if (accept_thread_.joinable())
    accept_thread_.join();
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  // Joined outside the lock because each serve thread takes the mutex on its way out.
  for (auto& connection : connections) connection->thread.join();
  close(listen_fd_);
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
}

void RawHttpServer::accept_loop() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // A failed poll, as when interrupted by a signal, is retried.
    if (poll(fds, 2, -1) < 0)
      continue;
    if (fds[1].revents != 0)
      return;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0)
      continue;
    reap_finished();
    std::lock_guard lock(mutex_);
    // Checked under the same lock stop() uses, so a connection accepted during stop is closed here
    // rather than added after stop's shutdown pass.
    if (stopping_) {
      close(fd);
      return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* raw = connection.get();
    connections_.push_back(std::move(connection));
    // The thread is started under the lock after the entry is listed, and raw stays valid until
    // that thread is joined, since only reap_finished and stop remove entries.
    raw->thread = std::thread([this, raw] { serve(raw); });
  }
}

void RawHttpServer::reap_finished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mutex_);
    // stable_partition keeps running connections first and moves finished ones to the end, where
    // they are taken out and joined outside the lock.
    auto split = std::stable_partition(connections_.begin(), connections_.end(),
                                       [](const auto& connection) { return !connection->done; });
    std::move(split, connections_.end(), std::back_inserter(finished));
    connections_.erase(split, connections_.end());
  }
  for (auto& connection : finished) connection->thread.join();
}

RawResponse RawHttpServer::answer_for(const RecordedRequest& request) const {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // A canned response for the exact path, query ignored, wins over the handler.
    auto canned = responses_.find(request.path());
    if (canned != responses_.end())
      return canned->second;
    handler = handler_;
  }
  // The handler runs on a copy outside the lock, so it may call set_response or requests() without
  // deadlocking.
  if (handler)
    return handler(request);
  return RawResponse::with_status(404, "not found");
}

// Returns false once stopping, even when ms is 0; the wait ends early when stop() notifies.
bool RawHttpServer::sleep_unless_stopped(int ms) {
  std::unique_lock lock(mutex_);
  if (ms > 0)
    stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  return !stopping_;
}

void RawHttpServer::serve(Connection* connection) {
  const int fd = connection->fd;
  std::string buffer;
  while (true) {
    std::size_t head_end;
    bool complete = true;
    // The buffer may already hold a later pipelined request left over from the last read, so it is
    // searched before reading more.
    while (complete && (head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      complete = read_more(fd, buffer);
    }
    if (!complete)
      break;
    RecordedRequest request = parse_head(std::string_view(buffer).substr(0, head_end));
    std::size_t total = head_end + 4 + content_length_of(request);
    while (complete && buffer.size() < total) complete = read_more(fd, buffer);
    if (!complete)
      break;
    request.body = buffer.substr(head_end + 4, total - head_end - 4);
    request.raw = buffer.substr(0, total);
    buffer.erase(0, total);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is chosen or delayed, so tests see it even when the answer is
      // cut or never sent.
      requests_.push_back(request);
    }

    RawResponse response = answer_for(request);
    if (!sleep_unless_stopped(response.delay_ms))
      break;
    // With a 1000-byte body and close_after_body_bytes 400, Content-Length still says 1000, only
    // 400 bytes go out, and the connection closes.
    bool body_cut = response.close_after_body_bytes < response.body.size();
    bool length_wrong = response.content_length &&
                        *response.content_length != static_cast<long long>(response.body.size());
    // Any answer whose length cannot delimit the body, or a request asking for Connection: close,
    // ends the connection after this answer.
    bool close_after = response.close_connection || response.omit_content_length || body_cut ||
                       length_wrong || equals_ignore_case(request.header("Connection"), "close");

    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        (response.reason.empty() ? reason_phrase(response.status) : response.reason) + "\r\n";
    for (const std::string& line : response.headers) head += line + "\r\n";
    if (!response.omit_content_length) {
      // A set content_length is sent as is, even when it disagrees with the body.
      long long length =
          response.content_length.value_or(static_cast<long long>(response.body.size()));
      head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    if (response.close_connection)
      head += "Connection: close\r\n";
    head += "\r\n";
    if (!send_all(fd, head))
      break;
    if (!sleep_unless_stopped(response.stall_after_head_ms))
      break;
    // A HEAD answer keeps the head and its Content-Length but sends no body.
    if (request.method != "HEAD") {
      std::string_view body = response.body;
      if (body_cut)
        body = body.substr(0, response.close_after_body_bytes);
      if (!send_all(fd, body))
        break;
    }
    if (close_after)
      break;
  }
  {
    std::lock_guard lock(mutex_);
    connection->open = false;
  }
  // open is cleared first so stop() will not shut this descriptor down after it is closed, and
  // done is set last so reap_finished only joins a thread that has finished with the connection.
  shutdown(fd, SHUT_WR);
  close(fd);
  std::lock_guard lock(mutex_);
  connection->done = true;
}

}  // namespace pelmora::test
