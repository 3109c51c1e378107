#pragma once
// The desktop shell's operations, as the entry point uses them. One backend implements them per
// platform (shell/gtk on Linux, shell/cocoa on macOS), chosen at build time. Handles are owned by
// the application and live as long as the process. Every operation here runs on the UI thread,
// except those marked "from any thread".
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "application.hpp"
#include "bridge.hpp"
#include "error.hpp"

namespace orvik::shell {

struct Desktop;   // the application
struct TrayItem;  // the status-bar item
struct Menu;
// struct Window is declared in application.hpp.

struct AppSettings {
  std::string Name;
  std::string Description;
  // Fixed for this program: no Dock icon or task-bar entry, not quitting when the last window
  // closes, no single-instance lock.
};

struct WindowSettings {
  std::string Name;
  std::string Title;
  int Width = 0, Height = 0;
  bool Resizable = true;
  bool Frameless = false;
  bool AlwaysOnTop = false;
  bool Hidden = false;
  std::string StartUrl = "/";
  bool Transparent = false;  // no background of its own: the system's translucent backdrop shows
  bool HideOnFocusLost = false;
  bool HideOnEscape = false;
};

// The page assets are the embedded ones (assets.hpp); `service` answers the page's calls.
Result<Desktop*> CreateApplication(const AppSettings& settings, const Bridge& service);
TrayItem* CreateTrayItem(Desktop& app);
Window* CreateWindow(Desktop& app, const WindowSettings& settings);
// Runs before the shell's own handling of a close request; returning true cancels it.
void OnClosing(Window& window, std::function<bool()> hook);
void Hide(Window& window);  // from any thread

Menu* CreateMenu(Desktop& app);
void AddEntry(Menu& menu, const std::string& label, std::function<void()> action);
void AddSeparator(Menu& menu);

void SetTemplateIcon(TrayItem& item, std::string_view png);
void SetTooltip(TrayItem& item, const std::string& text);
void SetMenu(TrayItem& item, Menu& menu);
// Left click toggles the window at the icon, right click opens the menu.
void AttachWindow(TrayItem& item, Window& window, int offset);
void ShowAttached(TrayItem& item);  // from any thread: placed at the icon, shown, focused

// Listeners run in a task of their own after the event.
void OnStarted(Desktop& app, std::function<void()> listener);
void OnReopened(Desktop& app, std::function<void()> listener);
// A one-shot timer; `fire` runs in a task of its own.
void After(Desktop& app, std::chrono::milliseconds delay, std::function<void()> fire);

// Blocks while the application runs.
Result<void> Run(Desktop& app);
// What the panel service may use of the running application.
Application& Service(Desktop& app);

}  // namespace orvik::shell
