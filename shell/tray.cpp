#include "tray.hpp"

#include "application.hpp"

namespace orvik::shell {

void TrayItem::SetTemplateIcon(std::string_view png) {
  app_.step([&] { native::setIcon(*native_, png); });
}

void TrayItem::SetTooltip(const std::string& text) {
  app_.step([&] { native::setTooltip(*native_, text); });
}

void TrayItem::SetMenu(Menu& menu) {
  app_.checkUi();
  menu_ = &menu;
}

void TrayItem::AttachWindow(Window& window, int offset) {
  app_.checkUi();
  attached_ = &window;
  offset_ = offset;
}

// Placed by the rule when the icon knows where it is; otherwise where the window last was.
void TrayItem::showAtIcon() {
  Window& w = *attached_;
  std::optional<Point> at;
  if (auto icon = native::iconPlace(*native_)) at = PlacePanel(*icon, offset_, w.Settings().Width, w.Settings().Height);
  w.Show(at);
}

void TrayItem::ShowAttached() {
  app_.RunOnUi([&] {
    if (attached_ && !app_.Quitting()) showAtIcon();
  });
}

void TrayItem::clicked(MouseButton button) {
  if (app_.Quitting()) return;
  if (button == MouseButton::Right) {
    if (menu_) native::popUpMenu(*native_, *menu_->native_);
    return;
  }
  if (!attached_) return;
  if (attached_->Visible()) attached_->Hide();
  else showAtIcon();
}

}  // namespace orvik::shell
