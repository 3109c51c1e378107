#pragma once
// A web-view window and its rules: shown and hidden, hidden on Escape and when it loses the focus
// (not to its own dialog) and on a close request, and the page's calls to the bridge.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "bridge.hpp"
#include "native.hpp"

namespace orvik::shell {

struct Application;

// The page's reply channel: the native answer to one call, taking the result's JSON or the error's
// text. The backend makes it; the core calls it at most once, and holds and destroys it, on the UI
// thread.
using Answer = std::function<void(Reply)>;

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
  std::string Script;  // an extra script run in our page when its document has loaded (none by default)
};

struct Window {
  Window(Application& a, WindowSettings s) : app(a), settings(std::move(s)) {}
  Application& app;
  const WindowSettings settings;
  // UI thread only.
  bool visible = false;
  bool everShown = false;
  // While its folder dialog is open, where the answer goes; losing the focus to the dialog does not
  // hide the window.
  std::function<void(std::string)> dialog;
  std::map<uint64_t, Answer> calls;  // the page's calls still running, by number
  uint64_t lastCall = 0;
  native::Ptr<native::Window> native;
};

// The window, hidden unless its settings say otherwise, already loading its page.
Window& CreateWindow(Application& app, const WindowSettings& settings);
void Hide(Window& window);  // from any thread
// From any thread: the event to the window's page, where the runtime module hands it to its
// listeners. Dropped when the loop has ended.
void Emit(Window& window, std::string_view name, std::string_view json);

// Reported by the backend, on the UI thread.
void CloseRequested(Window& window);
bool EscapePressed(Window& window);  // true when it was taken (the window hid)
void FocusLost(Window& window);
// The folder dialog's answer: the chosen path, or "" when cancelled or dismissed.
void FolderChosen(Window& window, std::string path);
void PageGone(Window& window);  // the page's web process ended, leaving the view blank
// One call from the page: answered on a worker by the application's bridge, unless it comes from
// anywhere but our page.
void MessageArrived(Window& window, const PageOrigin& from, std::string request, Answer answer);

// The core's own steps, UI thread only.
void showWindow(Window& window);
void hideWindow(Window& window);

}  // namespace orvik::shell
