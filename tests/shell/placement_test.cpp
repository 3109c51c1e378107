#include <gtest/gtest.h>

#include "shell/placement.hpp"

namespace orvik::shell {
namespace {

// The rule worked through by hand for a panel of 340 × 520 at offset 6.
TEST(Placement, CentredUnderTheIconAndKeptOnItsMonitor) {
  const Rect monitor{0, 0, 1440, 900}, work{0, 25, 1440, 875};
  struct Case {
    const char* why;
    Rect icon, monitor, work;
    int scale;
    Point want;
  } cases[] = {
      {"centred", {700, 0, 24, 24}, monitor, work, 1, {542, 31}},
      {"scale 2 doubles the gap", {700, 0, 24, 24}, monitor, work, 2, {542, 37}},
      {"near the right edge: right edges meet", {1420, 0, 20, 24}, monitor, work, 1, {1100, 31}},
      {"near the left edge: left edges meet", {2, 0, 20, 24}, monitor, work, 1, {0, 31}},
      {"a monitor narrower than the panel: left edge wins (and a work area that starts at the top: clear of the icon)",
       {10, 0, 20, 24},
       {0, 0, 300, 600},
       {0, 0, 300, 600},
       1,
       {0, 30}},
      {"second monitor to the right", {2000, 0, 24, 24}, {1440, 0, 1920, 1080}, {1440, 30, 1920, 1050}, 1, {1842, 36}},
      {"tray at the bottom: above it", {700, 876, 24, 24}, monitor, {0, 0, 1440, 870}, 1, {542, 344}},
      // With "automatically hide and show the menu bar" the work area takes in the bar's strip.
      {"a menu bar hidden automatically: below the icon, not over the bar",
       {700, 0, 24, 24},
       monitor,
       monitor,
       1,
       {542, 30}},
      {"and on a display of scale 2", {700, 0, 24, 24}, monitor, monitor, 2, {542, 36}},
      {"a taller icon than the bar it sits in: below the icon", {700, 0, 24, 40}, monitor, work, 1, {542, 46}},
      {"a bottom tray with the work area to the screen's edge: above the icon",
       {700, 876, 24, 24},
       monitor,
       monitor,
       1,
       {542, 350}},
      {"an icon in a side panel's upper half: the panel still ends within the work area",
       {10, 370, 24, 24},
       {0, 0, 1366, 768},
       {34, 0, 1332, 768},
       1,
       {0, 248}},
      {"and in its lower half", {10, 500, 24, 24}, {0, 0, 1366, 768}, {34, 0, 1332, 768}, 1, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlacePanel({c.icon, c.monitor, c.work, c.scale}, 6, 340, 520), c.want) << c.why;
}

TEST(Placement, FlippingTheAxisTwiceGivesTheRectBack) {
  const Rect r{100, 0, 24, 22};
  EXPECT_EQ(FlipY(r, 900), (Rect{100, 878, 24, 22}));  // the top bar of a 900-high screen, y upwards
  EXPECT_EQ(FlipY(FlipY(r, 900), 900), r);
}

}  // namespace
}  // namespace orvik::shell
