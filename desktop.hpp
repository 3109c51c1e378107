#pragma once
// The program put together: the panel service, the shell application, the panel window, the
// status-bar item with its menu, and the events between them.
#include <functional>

#include "page/bridge.hpp"
#include "service/app.hpp"
#include "shell/settings.hpp"

namespace orvik {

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
  // Methods the page may call besides the service's (none in the product).
  std::function<void(page::Bridge&)> ExtendBridge;
};

// Runs the program until it quits; its exit status. A failed start writes one line to standard
// error (and the system's log) and ends with 1.
int RunDesktop(const DesktopSettings& settings);

}  // namespace orvik
