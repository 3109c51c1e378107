#include "shell/placement.hpp"

namespace orvik::shell {

Point PlacePanel(const IconPlace& at, int offset, int panelWidth, int panelHeight) {
  const Rect &icon = at.Icon, &monitor = at.Monitor, &work = at.WorkArea;
  int x = icon.X + (icon.Width - panelWidth) / 2;
  if (x + panelWidth > monitor.X + monitor.Width) x = monitor.X + monitor.Width - panelWidth;
  if (x < monitor.X) x = monitor.X;

  const int gap = offset * at.Scale;
  const bool trayAtBottom = icon.Y + icon.Height / 2 > monitor.Y + monitor.Height / 2;
  const int y = trayAtBottom ? work.Y + work.Height - gap - panelHeight : work.Y + gap;
  return {x, y};
}

Rect FlipY(Rect r, int axis) { return {r.X, axis - (r.Y + r.Height), r.Width, r.Height}; }

}  // namespace orvik::shell
