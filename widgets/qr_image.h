// A QR code model as an image: black modules on white with a quiet zone of
// four modules, each module a square of whole pixels so that it stays crisp.
// Any thread (QImage, no widget).
#pragma once

#include <QImage>

#include "ui/qr_code.h"

namespace pelmora {

inline constexpr int kImageQuietZone = 4;

// A null image for an empty code; `module_pixels` below 1 counts as 1.
QImage qr_image(const QrCode& code, int module_pixels);

}  // namespace pelmora
