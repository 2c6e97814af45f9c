// A BodySink that keeps the final answer in memory: its head and its body,
// optionally only the body's first bytes. Used on the transfer's thread, read
// after the transfer.
#pragma once

#include <cstddef>

#include "web/body_sink.h"
#include "web/encoding.h"
#include "web/response_head.h"

namespace pelmora {

class MemorySink : public BodySink {
 public:
  // keep_bytes > 0: once that many body bytes arrived the transfer is stopped
  // (the result says kWrite, cut() true) and the body holds just those.
  explicit MemorySink(std::size_t keep_bytes = 0) : keep_bytes_(keep_bytes) {}

  bool on_head(const ResponseHead& head) override;
  bool on_data(const char* data, std::size_t size) override;

  bool head_arrived() const { return head_arrived_; }
  ResponseHead& head() { return head_; }
  Bytes& body() { return body_; }
  bool cut() const { return cut_; }

 private:
  std::size_t keep_bytes_;
  bool head_arrived_ = false;
  bool cut_ = false;
  ResponseHead head_;
  Bytes body_;
};

}  // namespace pelmora
