#pragma once
// Where the panel goes: centred under the status-bar icon, kept on the icon's monitor, a small gap
// below the top of the work area. Coordinates grow right and down (the macOS backend converts).
namespace orvik::shell {

struct Rect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

// `icon`: the icon's frame; `monitor`: the whole monitor; `workArea`: its part not taken by bars.
// A tray in the lower half of the monitor (possible on Linux) puts the panel above it instead,
// the same gap from the bottom of the work area.
Point PlacePanel(Rect icon, Rect monitor, Rect workArea, int scale, int offset, int panelWidth, int panelHeight);

}  // namespace orvik::shell
