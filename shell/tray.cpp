#include "shell/tray.hpp"

#include <algorithm>

#include "shell/app_context.hpp"

namespace orvik::shell {

void TrayItem::SetTemplateIcon(std::string_view png) {
  ctx_.step([&] { native::setIcon(*native_, png); });
}

void TrayItem::SetTooltip(const std::string& text) {
  ctx_.step([&] { native::setTooltip(*native_, text); });
}

void TrayItem::SetMenu(Menu& menu) {
  ctx_.checkUi();
  menu_ = &menu;
}

void TrayItem::AttachWindow(Window& window, int offset) {
  ctx_.checkUi();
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
  ctx_.atLaunch([this, notBefore] {
    using namespace std::chrono;
    const auto wait = ceil<milliseconds>(notBefore - steady_clock::now());
    ctx_.after(std::max(wait, milliseconds(0)), [this] {
      if (!attached_) return;
      attached_->WhenReady([this] {
        if (ctx_.quitting()) return;
        showAtIcon();
        ctx_.startStep("panel shown");
      });
    });
  });
}

void TrayItem::ShowAttached() {
  ctx_.runOnUi([&] {
    if (attached_ && !ctx_.quitting()) showAtIcon();
  });
}

void TrayItem::clicked(MouseButton button) {
  if (ctx_.quitting()) return;
  if (button == MouseButton::Right) {
    // AppKit tracks the open menu in a loop of its own, inside the call.
    if (menu_)
      ctx_.outsideSteps([this] {
        if (!ctx_.quitting()) native::popUpMenu(*native_, *menu_->native_);
      });
    return;
  }
  if (!attached_) return;
  if (attached_->Visible()) attached_->Hide();
  else showAtIcon();
}

}  // namespace orvik::shell
