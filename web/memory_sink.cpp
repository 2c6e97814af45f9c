/*
 * Stores the answer's head, then its body, and stops the transfer once the keep limit is reached.
 */
#include "web/memory_sink.h"

namespace pelmora {

bool MemorySink::on_head(const ResponseHead& head) {
  head_ = head;
  head_arrived_ = true;
  return true;
}

bool MemorySink::on_data(const char* data, std::size_t size) {
  // Reaching the limit exactly also stops: with keep 10, 8 held and a chunk of 5, two bytes are
  // kept.
  if (keep_bytes_ > 0 && body_.size() + size >= keep_bytes_) {
    body_.append(data, keep_bytes_ - body_.size());
    cut_ = true;
    return false;  // the rest is not wanted
  }
  body_.append(data, size);
  return true;
}

}  // namespace pelmora
