#pragma once
// Where the panel goes: centred under the status-bar icon, kept on the icon's monitor, a small gap
// below the top of the work area and never above the icon's lower edge, and the whole panel within
// the work area. Coordinates grow right and down.
namespace orvik::shell {

struct Rect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

// Where the icon is: its frame, the whole monitor it is on, the part of that monitor not taken by
// bars, and the monitor's backing scale.
struct IconPlace {
  Rect Icon, Monitor, WorkArea;
  int Scale = 1;
};

// The panel's top-left corner. A tray in the lower half of the monitor (possible on Linux) puts the
// panel above it instead, the same gap from the bottom of the work area.
Point PlacePanel(const IconPlace& at, int offset, int panelWidth, int panelHeight);

// AppKit counts y upwards from the bottom of the screens. Flipped about the same line both ways,
// a rectangle comes back unchanged, so the backend picks any line (the screen's top edge).
Rect FlipY(Rect r, int axis);

}  // namespace orvik::shell
