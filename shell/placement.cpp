#include "placement.hpp"

namespace orvik::shell {

Point PlacePanel(Rect icon, Rect monitor, Rect workArea, int scale, int offset, int panelWidth, int panelHeight) {
  int x = icon.X + (icon.Width - panelWidth) / 2;
  if (x + panelWidth > monitor.X + monitor.Width) x = monitor.X + monitor.Width - panelWidth;
  if (x < monitor.X) x = monitor.X;

  const int gap = offset * scale;
  const bool trayAtBottom = icon.Y + icon.Height / 2 > monitor.Y + monitor.Height / 2;
  const int y = trayAtBottom ? workArea.Y + workArea.Height - gap - panelHeight : workArea.Y + gap;
  return {x, y};
}

}  // namespace orvik::shell
