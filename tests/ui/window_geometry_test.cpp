/*
 * Checks place_on_screens, which fits a kept window rectangle onto the screens present. It keeps
 * the window where it was when that still fits, and pulls it inside the screen it mostly covers
 * when it does not. Its size is shrunk to that screen's size, or grown to the least size, and the
 * window is centred on a remaining screen when its own screen is gone.
 */
#include "ui/window_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

// These are the least width and height the window allows, passed to each placement.
constexpr int kMinWidth = 785;
constexpr int kMinHeight = 545;

// A laptop panel at the origin, with a task bar of 40 at the bottom, and a
// large monitor to its right whose top is 200 pixels higher.
const WindowRect kLaptop{0, 0, 1366, 728};
// The monitor spans y from -200 to 1200, so a window at y 0 on it lies fully inside.
const WindowRect kMonitor{1366, -200, 2560, 1400};

TEST(WindowGeometry, KeptPlacesComeBackOnTheScreensPresent) {
  const struct {
    const char* what;
    WindowRect kept;
    std::vector<WindowRect> screens;
    WindowRect placed;
  } cases[] = {
      {"fits where it was", {100, 50, 900, 600}, {kLaptop, kMonitor}, {100, 50, 900, 600}},
      {"on the second screen", {2000, 0, 1200, 900}, {kLaptop, kMonitor}, {2000, 0, 1200, 900}},
      {"mostly on the monitor, pulled inside it",
       {1300, -250, 1000, 700},
       {kLaptop, kMonitor},
       {1366, -200, 1000, 700}},
      {"the monitor is gone: centred on the laptop",
       {2000, 0, 1200, 700},
       {kLaptop},
       {83, 14, 1200, 700}},
      {"larger than its screen: shrunk to it",
       {-50, -50, 3000, 2000},
       {kLaptop},
       {0, 0, 1366, 728}},
      {"hanging off the right and bottom edges",
       {1000, 500, 900, 600},
       {kLaptop},
       {466, 128, 900, 600}},
      {"smaller than the window allows: grown",
       {10, 10, 200, 100},
       {kLaptop},
       {10, 10, kMinWidth, kMinHeight}},
      {"a screen smaller than the least size: at its top left",
       {10, 10, 900, 600},
       {{0, 0, 640, 480}},
       {0, 0, kMinWidth, kMinHeight}},
      {"no screens known: as kept", {-9000, 5, 900, 600}, {}, {-9000, 5, 900, 600}},
  };
  // The expected numbers come from the screen sizes. Centred on the laptop: (1366-1200)/2 = 83 and
  // (728-700)/2 = 14. Pulled in from the right and bottom: 1366-900 = 466 and 728-600 = 128. With
  // no screens known, the kept rectangle is returned unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_on_screens(c.kept, c.screens, kMinWidth, kMinHeight), c.placed);
  }
}

}  // namespace
}  // namespace pelmora
