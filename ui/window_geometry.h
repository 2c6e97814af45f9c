// Where a window kept from an earlier run may go on the screens present now.
// Screens come and go between runs (a laptop leaves its dock, a monitor is
// turned), so a kept place is moved and shrunk onto a screen rather than
// trusted. Pure functions; any thread.
#pragma once

#include <vector>

namespace pelmora {

// A rectangle in desktop pixels: the window's inside (without the frame the
// desktop draws around it), or a screen's area left free by its panels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The kept rectangle moved onto the screen it overlaps most (the first
// screen when it overlaps none, centred there), made no larger than that
// screen and no smaller than `min_width` by `min_height`, then shifted
// until it lies inside the screen where it fits. Without screens, or for an
// empty kept rectangle, `kept` comes back as it was.
WindowRect place_on_screens(const WindowRect& kept, const std::vector<WindowRect>& screens,
                            int min_width, int min_height);

}  // namespace pelmora
