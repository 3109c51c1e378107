// The self-check's probe on a Mac: AppKit's own answers, and the member's keys and clicks posted to
// the application's event queue or made from its run loop, as the system delivers them.
#import <CoreFoundation/CoreFoundation.h>
#import <OSLog/OSLog.h>

#include <fmt/format.h>

#include <optional>

#include "shell/cocoa/cocoa_native.h"
#include "shell/probe.hpp"

using namespace orvik::shell;

// Watches the status menu: opened and closed as AppKit tells its delegate. The right click comes
// from a run loop timer, as a click comes from an event: not from a block on the main queue, which
// would hold that queue for as long as the menu is open.
@interface OrvikMenuWatcher : NSObject <NSMenuDelegate>
- (void)click;
- (void)closeByTimer:(BOOL)byTimer;
- (void)closeBySpare;
@end

@implementation OrvikMenuWatcher {
 @public
  std::shared_ptr<probe::MenuWatch> watch;
  std::optional<TrayEvents> events;
  NSMenu* menu;
}
- (void)click {
  events->Clicked(MouseButton::Right);
}
- (void)closeByTimer:(BOOL)byTimer {
  if (!watch->Opened || watch->Closed) return;
  watch->ClosedByTimer = byTimer;
  [menu cancelTracking];
}
- (void)closeBySpare {
  [self closeByTimer:NO];
}
- (void)menuWillOpen:(NSMenu*)opened {
  watch->OpenedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  watch->Opened = true;
}
- (void)menuDidClose:(NSMenu*)closed {
  watch->ClosedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  watch->Closed = true;
  menu.delegate = nil;
}
@end

namespace orvik::shell::probe {
namespace {

constexpr unsigned short kEscapeKey = 53;  // kVK_Escape

NSWindow* elsewhere = nil;  // the window KeyboardElsewhere shows; UI thread only

const char* yesNo(bool b) { return b ? "yes" : "no"; }

// An object whose last reference is its autorelease pool's.
struct Left {
  __weak NSObject* object;
};

}  // namespace

Fact NoDockIcon(native::Window&) {
  const NSApplicationActivationPolicy policy = [NSApp activationPolicy];
  return {"no Dock icon, no menu bar of its own", policy == NSApplicationActivationPolicyAccessory,
          fmt::format("activation policy {}", policy == NSApplicationActivationPolicyAccessory ? "accessory"
                                              : policy == NSApplicationActivationPolicyRegular ? "regular"
                                                                                               : "other")};
}

Fact StatusItem(native::Tray& tray) {
  NSStatusBarButton* button = tray.item.button;
  NSImage* image = button.image;
  const bool isTemplate = image && [image isTemplate];
  const bool shown = button.window && button.window.visible;
  return {"status item on screen with a template image", isTemplate && shown,
          fmt::format("image {}×{} pt, template: {}, on screen: {}", image ? int(image.size.width) : 0,
                      image ? int(image.size.height) : 0, yesNo(isTemplate), yesNo(shown))};
}

std::optional<IconPlace> IconAt(native::Tray& tray) { return native::iconPlace(tray); }

std::optional<Rect> FrameOf(native::Window& window) {
  if (!window.window.visible) return std::nullopt;
  return native::down(window.window.frame);
}

bool HasKeyboard(native::Window& window) { return window.window.keyWindow; }

void PressEscape(native::Window& window) {
  NSEvent* key = [NSEvent keyEventWithType:NSEventTypeKeyDown
                                  location:NSMakePoint(0, 0)
                             modifierFlags:0
                                 timestamp:0
                              windowNumber:window.window.windowNumber
                                   context:nil
                                characters:@"\x1b"
               charactersIgnoringModifiers:@"\x1b"
                                 isARepeat:NO
                                   keyCode:kEscapeKey];
  if (key) [NSApp postEvent:key atStart:NO];
}

void KeyboardElsewhere() {
  if (!elsewhere) {
    elsewhere = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 240, 120)
                                            styleMask:NSWindowStyleMaskTitled
                                              backing:NSBackingStoreBuffered
                                                defer:NO];
    elsewhere.title = @"Orvik self-check";
    elsewhere.releasedWhenClosed = NO;
    [elsewhere center];
  }
  [elsewhere makeKeyAndOrderFront:nil];
}

void EndElsewhere() {
  [elsewhere orderOut:nil];
  elsewhere = nil;
}

std::shared_ptr<MenuWatch> RightClickAndCloseAfter(native::Tray& tray, native::Menu& menu,
                                                   std::chrono::milliseconds after) {
  OrvikMenuWatcher* watcher = [OrvikMenuWatcher new];
  watcher->watch = std::make_shared<MenuWatch>();
  watcher->events = tray.events;
  watcher->menu = menu.menu;
  menu.menu.delegate = watcher;  // weak: the timers below keep the watcher until they have fired
  NSArray<NSRunLoopMode>* anyMode = @[ NSRunLoopCommonModes ];
  [watcher performSelector:@selector(click) withObject:nil afterDelay:0 inModes:anyMode];
  // The shell's own timers are blocks on the main queue (native::after): such a block is the timer
  // that should close the menu. The spare, a run loop timer of every mode, closes it should the queue
  // not be served while the menu is open.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(after.count()) * int64_t(NSEC_PER_MSEC)),
                 dispatch_get_main_queue(), ^{ [watcher closeByTimer:YES]; });
  [watcher performSelector:@selector(closeBySpare)
                withObject:nil
                afterDelay:std::chrono::duration<double>(after).count() + 10
                   inModes:anyMode];
  return watcher->watch;
}

std::optional<Fact> DialogKeyboard(native::Window& parent) {
  NSOpenPanel* open = parent.dialog;
  if (!open || !open.visible) return std::nullopt;
  const bool key = open.keyWindow, active = NSApp.active;
  return Fact{"folder dialog has the keyboard", key && active,
              fmt::format("key window: {}, application active: {}", yesNo(key), yesNo(active))};
}

void CancelDialog(native::Window& parent) { native::dismissFolderDialog(parent); }

std::function<bool()> LeaveToTaskPool() {
  auto left = std::make_shared<Left>();
  NSObject* object = [NSObject new];
  left->object = object;
  CFAutorelease((__bridge_retained CFTypeRef)object);
  return [left] { return left->object == nil; };
}

// The process's own entries need no permission to read (a store of every process's would). Called
// again and again from one task: each reading's objects go with its own pool.
std::optional<Fact> SystemLogHolds(std::string_view text) {
  @autoreleasepool {
    Fact fact{.What = "the program's lines reach the system's log"};
    NSError* error = nil;
    OSLogStore* store = [OSLogStore storeWithScope:OSLogStoreCurrentProcessIdentifier error:&error];
    OSLogEnumerator* entries = store ? [store entriesEnumeratorAndReturnError:&error] : nil;
    if (!entries) {
      fact.Seen = "the process's log cannot be read: " +
                  (error ? native::str(error.localizedDescription) : std::string("no store"));
      return fact;
    }
    while (OSLogEntry* entry = [entries nextObject])
      if (native::str(entry.composedMessage).find(text) != std::string::npos) {
        fact.Holds = true;
        fact.Seen = "written with os_log, read back";
        return fact;
      }
    fact.Seen = "not in the process's log";
    return fact;
  }
}

}  // namespace orvik::shell::probe
