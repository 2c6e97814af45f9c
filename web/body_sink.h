// Where a transfer hands its final answer: the head once, then the body in
// pieces as they arrive (none for HEAD or an empty body). The heads of
// interim answers and of redirects that are followed never reach it. Called
// on the thread that drives the transfer; a sink must not throw (a throw
// counts as a refusal).
#pragma once

#include <cstddef>

#include "web/response_head.h"

namespace pelmora {

class BodySink {
 public:
  virtual ~BodySink() = default;

  // False stops the transfer (HttpStep::kWrite).
  virtual bool on_head(const ResponseHead& head) = 0;
  // `data` is valid during the call only; false stops the transfer (HttpStep::kWrite).
  virtual bool on_data(const char* data, std::size_t size) = 0;
};

}  // namespace pelmora
