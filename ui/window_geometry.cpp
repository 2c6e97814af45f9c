/*
 * Fits a kept window rectangle to the current screens: overlap measures shared area,
 * place_on_screens picks the screen sharing the most and sizes the rectangle to it, and fit_span
 * clamps each axis into that screen.
 */
#include "ui/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace pelmora {

namespace {

// Works in 64 bits so that x + width and the area cannot overflow int; disjoint or edge-touching
// rectangles give 0.
std::int64_t overlap(const WindowRect& a, const WindowRect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right =
      std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

// Start of a span of `length` kept inside [low, low + room]; a span longer
// than the room starts at `low`, so the window's top left stays reachable.
int fit_span(std::int64_t start, int length, int low, int room) {
  const std::int64_t high = std::int64_t{low} + room - length;
  return static_cast<int>(std::max<std::int64_t>(low, std::min(start, high)));
}

}  // namespace

WindowRect place_on_screens(const WindowRect& kept, const std::vector<WindowRect>& screens,
                            int min_width, int min_height) {
  if (kept.empty() || screens.empty())
    return kept;
  const WindowRect* target = &screens.front();
  std::int64_t best = 0;
  for (const WindowRect& screen : screens) {
    const std::int64_t shared = overlap(kept, screen);
    // Strictly greater keeps the earlier screen on ties, and keeps the first screen when none
    // overlaps.
    if (shared > best) {
      best = shared;
      target = &screen;
    }
  }
  WindowRect placed = kept;
  // The minimum is applied after the screen cap, so it wins; e.g. a 1200-wide window on a
  // 1000-wide screen with minimum 800 becomes 1000, but with minimum 1100 stays 1100 and then
  // starts at the screen's left.
  placed.width = std::max(min_width, std::min(kept.width, target->width));
  placed.height = std::max(min_height, std::min(kept.height, target->height));
  if (best == 0) {
    placed.x = target->x + (target->width - placed.width) / 2;
    placed.y = target->y + (target->height - placed.height) / 2;
  }
  placed.x = fit_span(placed.x, placed.width, target->x, target->width);
  placed.y = fit_span(placed.y, placed.height, target->y, target->height);
  return placed;
}

}  // namespace pelmora
