#pragma once
// The status-bar item: its icon, its menu, and the window attached to it, which a left click
// toggles and the item places under itself by the placement rule.
#include <chrono>
#include <string>
#include <string_view>

#include "shell/events.hpp"
#include "shell/native_handle.hpp"

namespace orvik::shell {

class Registry;
class UiThread;
class Window;
class Menu;

class TrayItem {
 public:
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;
  // The backend's item, for the self-check's probe (shell/probe.hpp).
  native::Tray& Native() const { return *native_; }

  // UI thread.
  void SetTemplateIcon(std::string_view png);
  void SetTooltip(const std::string& text);
  void SetMenu(Menu& menu);  // opened by a right click
  void AttachWindow(Window& window, int offset);

  // Once the loop runs, the attached window is shown at the icon at `notBefore`, or once its page
  // shows its first view if that comes later; all of it on the UI thread.
  void ShowAttachedAtLaunch(std::chrono::steady_clock::time_point notBefore);

  // From any thread: the attached window placed at the icon, shown and focused. Nothing once
  // quitting has begun.
  void ShowAttached();

 private:
  friend class Registry;
  friend class TrayEvents;
  TrayItem(Registry& app, native::Ptr<native::Tray> native);

  // Left toggles the attached window, right opens the menu; neither once quitting has begun.
  void clicked(MouseButton button);
  void showAtIcon();

  Registry& app_;
  UiThread& ui_;
  // UI thread only.
  Window* attached_ = nullptr;
  int offset_ = 0;
  Menu* menu_ = nullptr;
  native::Ptr<native::Tray> native_;
};

}  // namespace orvik::shell
