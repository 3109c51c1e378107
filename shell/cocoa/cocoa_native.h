#pragma once
// The macOS backend's records: AppKit, WKWebView and an NSStatusItem. Only the .mm files of
// shell/cocoa see these. Objective-C object pointers here are strong (ARC).
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#include <functional>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "shell/native.hpp"

namespace orvik::shell::native {
struct Window;
}

// A window's own object that reports to it (its delegates and handlers). Before the window goes its
// owner is taken away, and from then on it reports nothing.
@protocol OrvikWindowPart <NSObject>
@property(assign) orvik::shell::native::Window* owner;
@end

namespace orvik::shell::native {

struct App {
  AppEvents events;
  std::function<void(std::string_view)> startStep;  // AppSettings::StartStep
  id delegate = nil;
  bool terminating = false;  // the system asked to terminate: the reply ends the process
};

inline void reached(const App& app, std::string_view step) {
  if (app.startStep) app.startStep(step);
}

struct Window {
  WindowEvents events;
  bool alwaysOnTop = false;
  NSPanel* window = nil;
  WKWebView* view = nil;
  NSTextField* problem = nil;  // shown in the view's place should the page keep failing
  WKUserContentController* content = nil;
  NSURL* start = nil;
  // Held here because the window and the view hold them weakly.
  std::vector<id<OrvikWindowPart>> parts;
  id scheme = nil;
  id keyMonitor = nil;        // while the window is key
  NSOpenPanel* dialog = nil;  // the last folder dialog, ended by dismissFolderDialog
};

struct Tray {
  TrayEvents events;
  NSStatusItem* item = nil;
  id target = nil;
};

struct Activity {
  id<NSObject> token;
};

struct Menu {
  MenuEvents events;
  NSMenu* menu = nil;
  std::vector<id> targets;
};

// nil when the bytes are not UTF-8.
inline NSString* ns(std::string_view s) {
  return [[NSString alloc] initWithBytes:s.data() length:s.size() encoding:NSUTF8StringEncoding];
}
// Never nil: bytes that are not UTF-8 (none the core hands over) arrive as U+FFFD.
inline NSString* nsText(std::string_view s) { return ns(s) ?: ns(ReplaceInvalidUtf8(s)); }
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
