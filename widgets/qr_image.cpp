/*
 * Renders a QR code model to a white RGB32 image with a four-module quiet zone on each side,
 * filling each dark module as a square of module_pixels by module_pixels.
 */
#include "widgets/qr_image.h"

#include <algorithm>

namespace pelmora {

QImage qr_image(const QrCode& code, int module_pixels) {
  if (code.empty())
    return {};
  module_pixels = std::max(module_pixels, 1);
  const int modules = code.size() + 2 * kImageQuietZone;
  // A 21-module code at 4 pixels per module gives (21 + 8) × 4 = 116 pixels per side.
  const int side = modules * module_pixels;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRgb black = qRgb(0, 0, 0);
  for (int y = 0; y < code.size(); ++y) {
    for (int x = 0; x < code.size(); ++x) {
      if (!code.dark(x, y))
        continue;
      const int left = (x + kImageQuietZone) * module_pixels;
      const int top = (y + kImageQuietZone) * module_pixels;
      for (int py = top; py < top + module_pixels; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        std::fill(line + left, line + left + module_pixels, black);
      }
    }
  }
  return image;
}

}  // namespace pelmora
