#pragma once
// The status-bar item: its icon, its menu, and the window attached to it, which a left click
// toggles and the item places under itself by the placement rule.
#include <string>
#include <string_view>

#include "events.hpp"
#include "native.hpp"

namespace orvik::shell {

class Application;
class Window;
class Menu;

class TrayItem {
 public:
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // UI thread.
  void SetTemplateIcon(std::string_view png);
  void SetTooltip(const std::string& text);
  void SetMenu(Menu& menu);  // opened by a right click
  void AttachWindow(Window& window, int offset);

  // From any thread: the attached window placed at the icon, shown and focused. Nothing once
  // quitting has begun.
  void ShowAttached();

 private:
  friend class Application;
  friend class TrayEvents;
  explicit TrayItem(Application& app) : app_(app) {}

  // Left toggles the attached window, right opens the menu; neither once quitting has begun.
  void clicked(MouseButton button);
  void showAtIcon();

  Application& app_;
  // UI thread only.
  Window* attached_ = nullptr;
  int offset_ = 0;
  Menu* menu_ = nullptr;
  native::Ptr<native::Tray> native_;
};

}  // namespace orvik::shell
