#pragma once
// The Linux backend's records: GTK 3, WebKitGTK 4.1 and a GtkStatusIcon in an XEmbed tray.
// Nothing outside shell/gtk sees these.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell.hpp"

namespace orvik::shell {

struct Window {
  Desktop* app = nullptr;
  WindowSettings settings;
  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::function<bool()>> closing;
  bool dialogOpen = false;  // a modal dialog over the panel: losing focus to it does not hide
};

struct Menu {
  GtkWidget* widget = nullptr;
  std::list<std::function<void()>> actions;  // stable addresses for the signal handlers
};

struct TrayItem {
  Desktop* app = nullptr;
  GtkStatusIcon* icon = nullptr;
  Menu* menu = nullptr;
  Window* attached = nullptr;
  int offset = 0;
};

struct Desktop {
  AppSettings settings;
  const Bridge* service = nullptr;
  Application facade;
  std::thread::id uiThread;
  bool running = false;
  WebKitWebContext* web = nullptr;
  std::vector<std::function<void()>> started, reopened;
  std::list<std::unique_ptr<Window>> windows;
  std::list<std::unique_ptr<TrayItem>> trayItems;
  std::list<std::unique_ptr<Menu>> menus;
};

// Runs `step` on the UI thread and returns when it is done (at once when called there).
void runOnUi(Desktop& app, const std::function<void()>& step);
// Runs `work` in a task of its own.
void spawn(std::function<void()> work);

inline constexpr const char* kScheme = "orvik";
inline constexpr const char* kOrigin = "orvik://app";

void serveAssets(WebKitWebContext* web);
// Answers the page's calls with the application's service.
void bindBridge(Window& window);
// Whether a URI is on our own page (orvik://app/…).
bool ourPage(const char* uri);
Result<std::string> chooseFolder(Window* parent, const FolderDialog& dialog);

}  // namespace orvik::shell
