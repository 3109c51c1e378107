#pragma once
// The status-bar item: its icon, its menu, and the window attached to it, which a left click
// toggles and the item places under itself by the placement rule.
#include <string>
#include <string_view>

#include "native.hpp"

namespace orvik::shell {

struct Application;
struct Window;
struct Menu;

struct TrayItem {
  explicit TrayItem(Application& a) : app(a) {}
  Application& app;
  // UI thread only.
  Window* attached = nullptr;
  int offset = 0;
  Menu* menu = nullptr;
  native::Ptr<native::Tray> native;
};

enum class MouseButton { Left, Right };

TrayItem& CreateTrayItem(Application& app);
void SetTemplateIcon(TrayItem& item, std::string_view png);
void SetTooltip(TrayItem& item, const std::string& text);
void SetMenu(TrayItem& item, Menu& menu);
void AttachWindow(TrayItem& item, Window& window, int offset);
// From any thread: the attached window placed at the icon, shown and focused.
void ShowAttached(TrayItem& item);

// Reported by the backend, on the UI thread: left toggles the attached window, right opens the menu.
void TrayClicked(TrayItem& item, MouseButton button);

}  // namespace orvik::shell
