#pragma once
// What a backend provides: the native calls, and nothing else. The core (registry.cpp, ui_thread.cpp,
// window.cpp, tray.cpp, menu.cpp) holds every rule and makes these calls on the UI thread only,
// except wake(), which any thread may call, and runTask(), which the workers call. One backend is
// compiled per platform (shell/gtk, shell/cocoa; tests link a fake one); each defines the records of
// native_handle.hpp for itself.
//
// A backend is given settings and the event handles of events.hpp, never a record of the core, and
// reports what happens through the handles only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "shell/events.hpp"
#include "shell/native_handle.hpp"
#include "shell/placement.hpp"
#include "shell/settings.hpp"

namespace orvik::shell::native {

// The application and its loop. createApp fails when there is no desktop to run on.
Result<Ptr<App>> createApp(const AppSettings& settings, AppEvents events);
void run(App& app);   // blocks until stop(); reports Launched once the loop runs
void stop(App& app);  // makes run() return (or, when the system asked to quit, lets it end the process)
// From any thread: have the loop report Woken soon. Cheap; may be called often.
void wake(App& app);
// A one-shot timer on the UI thread. `fire` may be called at any moment, even after the core has gone.
void after(App& app, std::chrono::milliseconds delay, std::function<void()> fire);
// While it lives, the system treats the program as busy with work the member asked for: a Mac
// neither naps it (App Nap) nor idles into sleep. None where the system has no such notion.
Ptr<Activity> beginActivity(App& app, const std::string& reason);
// On a worker, never the UI thread: one task of the worker pool, inside what the system wants around
// work off the UI thread (a Mac: an autorelease pool of the task's own).
void runTask(const std::function<void()>& task);

// The window with its web view, hidden, already loading `start` (a URL on our page).
Ptr<Window> createWindow(App& app, const WindowSettings& settings, const std::string& start, WindowEvents events);
// Shows the window above others (the pop-up level when it floats), makes it key and gives it the
// keyboard focus, activating the application.
void show(Window& window);
void hide(Window& window);
void moveTo(Window& window, Point topLeft);  // screen coordinates, y downwards
void center(Window& window);
void evaluate(Window& window, const std::string& script);
void reload(Window& window);  // the start page again
// `text` in place of the page, which stays away until the page is loaded again.
void showProblem(Window& window, const std::string& text);

// Folders only, new folders allowed, aliases not resolved, single choice, for `parent`. Its answer
// is reported once, by FolderChosen: the chosen path, or "" when cancelled.
void chooseFolder(Window& parent, const FolderDialog& dialog);
void dismissFolderDialog(Window& parent);  // closes the open dialog: reported as cancelled

Ptr<Tray> createTray(App& app, TrayEvents events);
void setIcon(Tray& tray, std::string_view png);  // a template image, drawn square at the bar's height
void setTooltip(Tray& tray, const std::string& text);
// The icon's frame, its monitor and work area, y downwards; none when the icon has no place yet.
std::optional<IconPlace> iconPlace(Tray& tray);
// May run a loop of its own until the menu closes (AppKit's menu tracking): the core never calls
// it inside a step.
void popUpMenu(Tray& tray, Menu& menu);

Ptr<Menu> createMenu(App& app, MenuEvents events);
void addEntry(Menu& menu, const std::string& label, size_t index);  // Chosen(index) when chosen
void addSeparator(Menu& menu);

}  // namespace orvik::shell::native
