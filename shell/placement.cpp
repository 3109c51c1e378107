#include "shell/placement.hpp"

#include <algorithm>

namespace orvik::shell {

Point PlacePanel(const IconPlace& at, int offset, int panelWidth, int panelHeight) {
  const Rect &icon = at.Icon, &monitor = at.Monitor, &work = at.WorkArea;
  int x = icon.X + (icon.Width - panelWidth) / 2;
  if (x + panelWidth > monitor.X + monitor.Width) x = monitor.X + monitor.Width - panelWidth;
  if (x < monitor.X) x = monitor.X;

  const int gap = offset * at.Scale;
  const bool trayAtBottom = icon.Y + icon.Height / 2 > monitor.Y + monitor.Height / 2;
  // A menu bar hidden automatically leaves the work area whole, the bar's strip included: the panel
  // then keeps clear of the icon itself, so that the click that closes it can still reach it.
  int y = trayAtBottom ? std::min(work.Y + work.Height, icon.Y) - gap - panelHeight
                       : std::max(work.Y, icon.Y + icon.Height) + gap;
  // An icon halfway down the screen (a tray in a panel at the screen's side) still leaves the whole
  // panel within the work area.
  y = std::max(std::min(y, work.Y + work.Height - panelHeight), work.Y);
  return {x, y};
}

Rect FlipY(Rect r, int axis) { return {r.X, axis - (r.Y + r.Height), r.Width, r.Height}; }

}  // namespace orvik::shell
