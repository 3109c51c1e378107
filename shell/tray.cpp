#include "tray.hpp"

#include "application.hpp"

namespace orvik::shell {
namespace {

// Placed by the rule when the icon knows where it is; otherwise where it last was (centred the
// first time).
void showAtIcon(TrayItem& item) {
  Window& w = *item.attached;
  if (auto at = native::iconPlace(*item.native))
    native::moveTo(*w.native, PlacePanel(*at, item.offset, w.settings.Width, w.settings.Height));
  else if (!w.everShown)
    native::center(*w.native);
  showWindow(w);
}

}  // namespace

TrayItem& CreateTrayItem(Application& app) {
  TrayItem& item = app.trays.emplace_back(app);
  item.native = native::createTray(*app.native, item);
  return item;
}

void SetTemplateIcon(TrayItem& item, std::string_view png) { native::setIcon(*item.native, png); }
void SetTooltip(TrayItem& item, const std::string& text) { native::setTooltip(*item.native, text); }
void SetMenu(TrayItem& item, Menu& menu) { item.menu = &menu; }

void AttachWindow(TrayItem& item, Window& window, int offset) {
  item.attached = &window;
  item.offset = offset;
}

void ShowAttached(TrayItem& item) {
  RunOnUi(item.app, [&] {
    if (item.attached) showAtIcon(item);
  });
}

void TrayClicked(TrayItem& item, MouseButton button) {
  if (button == MouseButton::Right) {
    if (item.menu) native::popUpMenu(*item.native, *item.menu->native);
    return;
  }
  if (!item.attached) return;
  if (item.attached->visible) hideWindow(*item.attached);
  else showAtIcon(item);
}

}  // namespace orvik::shell
