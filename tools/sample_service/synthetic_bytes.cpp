#include "tools/sample_service/synthetic_bytes.h"

namespace pelmora {

unsigned char synthetic_byte(std::uint64_t offset) {
  // A cheap mix so that shifted or repeated ranges never look alike.
  std::uint64_t x = offset * 0x9E3779B97F4A7C15ULL;
  x ^= x >> 29;
  return static_cast<unsigned char>(x >> 56);
}

void fill_synthetic(std::uint64_t offset, char* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(synthetic_byte(offset + i));
}

}  // namespace pelmora
