// The bytes of the sample service's large synthetic files, made on the fly:
// byte i depends only on i, so a test can check any downloaded range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

unsigned char synthetic_byte(std::uint64_t offset);
// Writes the `count` bytes from `offset` on into `out`.
void fill_synthetic(std::uint64_t offset, char* out, std::size_t count);

}  // namespace pelmora
