/*
 * Encodes bytes as Base64, packing three at a time into a 24-bit group that yields four alphabet
 * characters.
 */
#include "web/base64.h"

#include <algorithm>

namespace pelmora {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::size_t available = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      unsigned byte = k < available ? static_cast<unsigned char>(bytes[i + k]) : 0U;
      group = (group << 8) | byte;
    }
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    // A short last group is padded with zero bits and '='; e.g. the single byte "M" (0x4D) gives
    // group 0x4D0000, hence "TQ==".
    out += available > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += available > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return out;
}

}  // namespace pelmora
