// A loopback port where every connection is refused, for as long as the
// object lives: the port is bound but never listened on, so no other test
// running at the same time can take it over (a port that was merely free a
// moment ago can be).
#pragma once

#include <string>

namespace pelmora::test {

class RefusingPort {
 public:
  RefusingPort();  // aborts the test program when no loopback port can be bound
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string url(const std::string& path = "") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace pelmora::test
