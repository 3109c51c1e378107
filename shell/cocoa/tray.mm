// The status item: a square template icon reporting left and right mouse-downs (a control-click is
// a right click).
#include "shell/cocoa/cocoa_native.h"

using namespace orvik::shell;

@interface OrvikTrayTarget : NSObject
@property(assign) native::Tray* owner;
- (void)clicked:(id)sender;
@end

@implementation OrvikTrayTarget
- (void)clicked:(id)sender {
  native::Tray* t = self.owner;
  if (!t) return;
  NSEvent* event = NSApp.currentEvent;
  const bool right =
      event && (event.type == NSEventTypeRightMouseDown || (event.modifierFlags & NSEventModifierFlagControl) != 0);
  t->events.Clicked(right ? MouseButton::Right : MouseButton::Left);
}
@end

namespace orvik::shell::native {

void destroy(Tray* t) {
  OrvikTrayTarget* target = t->target;
  target.owner = nullptr;
  [[NSStatusBar systemStatusBar] removeStatusItem:t->item];
  delete t;
}

Ptr<Tray> createTray(App&, TrayEvents events) {
  Ptr<Tray> t(new Tray{.events = std::move(events)});
  t->item = [[NSStatusBar systemStatusBar] statusItemWithLength:NSSquareStatusItemLength];
  OrvikTrayTarget* target = [OrvikTrayTarget new];
  target.owner = t.get();
  t->target = target;
  t->item.button.target = target;
  t->item.button.action = @selector(clicked:);
  [t->item.button sendActionOn:NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown];
  return t;
}

void setIcon(Tray& t, std::string_view png) {
  NSImage* image = [[NSImage alloc] initWithData:[NSData dataWithBytes:png.data() length:png.size()]];
  if (!image) return;
  // Square, as high as the bar is thick (22 points on most Macs, more beside a camera notch).
  const CGFloat side = NSStatusBar.systemStatusBar.thickness;
  image.size = NSMakeSize(side, side);
  [image setTemplate:YES];  // tinted by the system for a light or dark menu bar
  t.item.button.image = image;
  t.item.button.imageScaling = NSImageScaleProportionallyDown;
}

// Read out by VoiceOver, never shown: a tooltip would pop up over the icon on hover.
void setTooltip(Tray& t, const std::string& text) { t.item.button.accessibilityLabel = ns(text); }

// The button's frame on the screen that holds it, or on the main screen when it has none (a status
// item whose window is not on any screen yet).
std::optional<IconPlace> iconPlace(Tray& t) {
  NSWindow* buttonWindow = t.item.button.window;
  NSScreen* screen = buttonWindow.screen ?: NSScreen.mainScreen;
  if (!buttonWindow || !screen) return std::nullopt;
  return IconPlace{down(buttonWindow.frame), down(screen.frame), down(screen.visibleFrame),
                   int(screen.backingScaleFactor)};
}

// The menu's own loop runs inside performClick: until the menu closes. The core makes this call
// outside any step, so that what comes meanwhile (page calls, progress, timers) is served.
void popUpMenu(Tray& t, Menu& menu) {
  // Attached only while it opens, so that a left click stays ours.
  t.item.menu = menu.menu;
  [t.item.button performClick:nil];
  t.item.menu = nil;
}

}  // namespace orvik::shell::native
