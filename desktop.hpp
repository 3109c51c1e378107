#pragma once
// The program put together: the panel service, the shell application, the panel window, the
// status-bar item with its menu, and the events between them.
#include <functional>

#include "page/bridge.hpp"
#include "service/app.hpp"
#include "shell/settings.hpp"

namespace orvik {

namespace shell {
class Application;
class Window;
class TrayItem;
class Menu;
}  // namespace shell

// The program's parts, once made.
struct DesktopParts {
  shell::Application& Desktop;
  shell::Window& Panel;
  shell::TrayItem& Tray;
  shell::Menu& Menu;
};

struct DesktopSettings {
  shell::AppSettings Shell{.Name = "Orvik"};
  AppOptions Service;
  shell::WindowSettings Panel{.Name = "panel",
                              .Title = "Orvik",
                              .Width = 340,
                              .Height = 520,
                              .Resizable = false,
                              .Frameless = true,
                              .AlwaysOnTop = true,
                              .Hidden = true,
                              .StartUrl = "/",
                              .Transparent = true,
                              .HideOnFocusLost = true,
                              .HideOnEscape = true};
  // The panel's gap under the icon, in points on a display of scale 1 (twice that on scale 2).
  int PanelOffset = 6;
  // Methods the page may call besides the service's (none in the product).
  std::function<void(page::Bridge&)> ExtendBridge;
  // Told of the parts once they are made and wired, on the UI thread before the loop runs: the
  // self-check drives them (none in the product).
  std::function<void(const DesktopParts&)> Made;
};

// Runs the program until it quits; its exit status. A failed start writes one line to standard
// error (and the system's log) and ends with 1.
int RunDesktop(const DesktopSettings& settings);

}  // namespace orvik
