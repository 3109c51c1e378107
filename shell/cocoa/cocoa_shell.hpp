#pragma once
// The macOS backend's records: AppKit, WKWebView and an NSStatusItem. Only the .mm files of
// shell/cocoa see these; everything that is not an AppKit or WebKit call lives in the shared C++.
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "shell.hpp"

namespace orvik::shell {

struct Window {
  Desktop* app = nullptr;
  WindowSettings settings;
  NSWindow* window = nil;
  WKWebView* view = nil;
  std::vector<id> helpers;  // delegates and handlers the window's objects hold weakly
  std::vector<std::function<bool()>> closing;
  bool dialogOpen = false;  // the folder sheet: resigning key to it does not hide the panel
  bool everShown = false;
};

struct Menu {
  NSMenu* menu = nil;
  std::list<std::function<void()>> actions;
  std::vector<id> targets;
};

struct TrayItem {
  Desktop* app = nullptr;
  NSStatusItem* item = nil;
  id target = nil;
  Menu* menu = nullptr;
  Window* attached = nullptr;
  int offset = 0;
};

struct Desktop {
  AppSettings settings;
  const Bridge* service = nullptr;
  Application facade;
  id delegate = nil;
  bool running = false;
  std::vector<std::function<void()>> started, reopened;
  std::list<std::unique_ptr<Window>> windows;
  std::list<std::unique_ptr<TrayItem>> trayItems;
  std::list<std::unique_ptr<Menu>> menus;
};

// Runs `step` on the main thread and returns when it is done (at once when called there).
void runOnUi(const std::function<void()>& step);
void spawn(std::function<void()> work);
void showAtIcon(TrayItem& item);
Result<std::string> chooseFolder(Window* parent, const FolderDialog& dialog);

inline NSString* ns(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()]; }
inline std::string str(NSString* s) { return s ? std::string(s.UTF8String) : std::string(); }

inline constexpr const char* kScheme = "orvik";
inline constexpr const char* kHost = "app";

}  // namespace orvik::shell
