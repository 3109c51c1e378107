#include "shell/tray.hpp"

#include <algorithm>

#include "shell/native.hpp"
#include "shell/registry.hpp"

namespace orvik::shell {

TrayItem::TrayItem(Registry& app, native::Ptr<native::Tray> native)
    : app_(app), ui_(app.ui()), native_(std::move(native)) {}

void TrayItem::SetTemplateIcon(std::string_view png) {
  ui_.step([&] { native::setIcon(*native_, png); });
}

void TrayItem::SetTooltip(const std::string& text) {
  ui_.step([&] { native::setTooltip(*native_, text); });
}

void TrayItem::SetMenu(Menu& menu) {
  ui_.checkOn();
  menu_ = &menu;
}

void TrayItem::AttachWindow(Window& window, int offset) {
  ui_.checkOn();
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

void TrayItem::ShowAttachedAtLaunch(std::chrono::steady_clock::time_point notBefore) {
  app_.atLaunch([this, notBefore] {
    using namespace std::chrono;
    const auto wait = ceil<milliseconds>(notBefore - steady_clock::now());
    ui_.after(std::max(wait, milliseconds(0)), [this] {
      if (!attached_) return;
      attached_->WhenReady([this] {
        if (app_.quitting()) return;
        showAtIcon();
        app_.startStep("panel shown");
      });
    });
  });
}

void TrayItem::ShowAttached() {
  ui_.runAndWait([&] {
    if (attached_ && !app_.quitting()) showAtIcon();
  });
}

void TrayItem::clicked(MouseButton button) {
  if (app_.quitting()) return;
  if (button == MouseButton::Right) {
    // AppKit tracks the open menu in a loop of its own, inside the call.
    if (menu_)
      ui_.outside([this] {
        if (!app_.quitting()) native::popUpMenu(*native_, menu_->Native());
      });
    return;
  }
  if (!attached_) return;
  if (attached_->Visible()) attached_->Hide();
  else showAtIcon();
}

}  // namespace orvik::shell
