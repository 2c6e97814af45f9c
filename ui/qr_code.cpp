#include "ui/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace pelmora {

bool QrCode::dark(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_ || y >= size_)
    return false;
  return dark_[static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
               static_cast<std::size_t>(x)] != 0;
}

QrCode make_qr_code(std::string_view text) {
  QrCode code;
  // The 8-bit encoder takes a length, so a text may hold any byte.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  if (!encoded || encoded->width <= 0)
    return code;
  code.size_ = encoded->width;
  const std::size_t count = static_cast<std::size_t>(code.size_) * code.size_;
  code.dark_.resize(count);
  // Bit 0 of each byte is the module's colour; the others say what it is part of.
  for (std::size_t i = 0; i < count; ++i) code.dark_[i] = encoded->data[i] & 1;
  return code;
}

std::string qr_code_terminal_text(const QrCode& code, int quiet_zone) {
  std::string text;
  if (code.empty())
    return text;
  if (quiet_zone < 0)
    quiet_zone = 0;
  const int first = -quiet_zone;
  const int end = code.size() + quiet_zone;
  for (int y = first; y < end; y += 2) {
    for (int x = first; x < end; ++x) {
      const bool top_light = !code.dark(x, y);
      const bool bottom_light = y + 1 >= end || !code.dark(x, y + 1);
      if (top_light && bottom_light)
        text += "█";
      else if (top_light)
        text += "▀";
      else if (bottom_light)
        text += "▄";
      else
        text += ' ';
    }
    text += '\n';
  }
  return text;
}

}  // namespace pelmora
