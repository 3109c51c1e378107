#pragma once
// The macOS backend's records: AppKit, WKWebView and an NSStatusItem. Only the .mm files of
// shell/cocoa see these. Objective-C object pointers here are strong (ARC).
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#include <functional>
#include <string>
#include <vector>

#include "application.hpp"
#include "host.hpp"

namespace orvik::shell::native {

struct App {
  shell::Application& core;
  id delegate = nil;
  bool terminating = false;  // the system asked to terminate: the reply ends the process
};

struct Window {
  shell::Window& core;
  NSPanel* window = nil;
  WKWebView* view = nil;
  NSURL* start = nil;
  std::vector<id> helpers;  // delegates and handlers the window's objects hold weakly
  id keyMonitor = nil;      // while the window is key
  NSOpenPanel* dialog = nil;
};

struct Tray {
  shell::TrayItem& core;
  NSStatusItem* item = nil;
  id target = nil;
};

struct Menu {
  shell::Menu& core;
  NSMenu* menu = nil;
  std::vector<id> targets;
};

// nil when the bytes are not UTF-8.
inline NSString* ns(std::string_view s) {
  return [[NSString alloc] initWithBytes:s.data() length:s.size() encoding:NSUTF8StringEncoding];
}
inline std::string str(NSString* s) {
  const char* bytes = s.UTF8String;
  return bytes ? std::string(bytes) : std::string();
}

// AppKit's y runs upwards from the bottom of the first screen; ours downwards from its top.
inline int screensTop() { return int(NSMaxY(NSScreen.screens.firstObject.frame)); }
inline Rect down(NSRect r) {
  return FlipY({int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)}, screensTop());
}

}  // namespace orvik::shell::native
