// A QR code as a plain model: the square of modules libqrencode makes of a
// text (8-bit mode, error correction M, the smallest version that holds it),
// and its drawing as terminal text. The Qt side paints the same model as an
// image. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class QrCode {
 public:
  // An empty code (size 0).
  QrCode() = default;
  // Modules per side, without a quiet zone; 0: no code.
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Outside the square: light, as the quiet zone around it.
  bool dark(int x, int y) const;

 private:
  friend QrCode make_qr_code(std::string_view text);

  int size_ = 0;
  std::vector<std::uint8_t> dark_;  // row by row
};

// The code of `text`; empty when the text does not fit in a QR code or the
// encoder fails.
QrCode make_qr_code(std::string_view text);

// Light modules around the code when drawn as terminal text.
inline constexpr int kTerminalQuietZone = 2;

// Lines of UTF-8 half blocks, each holding two module rows (the last one's
// lower half is light), each line ending in "\n". The light modules are
// drawn ("█", "▀", "▄") and the dark ones left blank: on a dark terminal that
// is the code as printed; on a light one scanners read the inverted code.
// Empty for an empty code.
std::string qr_code_terminal_text(const QrCode& code, int quiet_zone = kTerminalQuietZone);

}  // namespace pelmora
