// The status item: a square template icon; left mouse-down toggles the panel at the icon, right
// mouse-down opens the menu. Menus and their entries.
#include "cocoa_shell.hpp"
#include "placement.hpp"

using namespace orvik::shell;

@interface OrvikTrayTarget : NSObject
@property(assign) TrayItem* owner;
- (void)clicked:(id)sender;
@end

@implementation OrvikTrayTarget
- (void)clicked:(id)sender {
  TrayItem& item = *self.owner;
  if (NSApp.currentEvent.type == NSEventTypeRightMouseDown) {
    if (!item.menu) return;
    // Attached only while it opens, so that a left click stays ours.
    item.item.menu = item.menu->menu;
    [item.item.button performClick:nil];
    item.item.menu = nil;
    return;
  }
  if (!item.attached) return;
  if (item.attached->window.visible) [item.attached->window orderOut:nil];
  else showAtIcon(item);
}
@end

@interface OrvikMenuTarget : NSObject
@property(assign) std::function<void()>* action;
- (void)chosen:(id)sender;
@end

@implementation OrvikMenuTarget
- (void)chosen:(id)sender {
  spawn(*self.action);
}
@end

namespace orvik::shell {

void showAtIcon(TrayItem& item) {
  NSWindow* panel = item.attached->window;
  NSWindow* buttonWindow = item.item.button.window;
  NSScreen* screen = buttonWindow.screen ?: [NSScreen mainScreen];
  if (buttonWindow && screen) {
    // AppKit counts y upwards from the bottom of the main screen; the rule counts downwards.
    const NSRect full = screen.frame, visible = screen.visibleFrame, button = buttonWindow.frame;
    const CGFloat top = NSMaxY(full);
    auto down = [top](NSRect r) {
      return Rect{int(r.origin.x), int(top - NSMaxY(r)), int(r.size.width), int(r.size.height)};
    };
    const auto& s = item.attached->settings;
    Point at = PlacePanel(down(button), down(full), down(visible), int(screen.backingScaleFactor), item.offset,
                          s.Width, s.Height);
    [panel setFrameTopLeftPoint:NSMakePoint(at.X, top - at.Y)];
  } else if (!item.attached->everShown) {
    [panel center];
  }
  item.attached->everShown = true;
  if ([[NSProcessInfo processInfo] isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion){14, 0, 0}]) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
  panel.level = NSPopUpMenuWindowLevel;
  [panel makeKeyAndOrderFront:nil];
  [panel orderFrontRegardless];
}

TrayItem* CreateTrayItem(Desktop& app) {
  auto& item = *app.trayItems.emplace_back(std::make_unique<TrayItem>(TrayItem{.app = &app}));
  item.item = [[NSStatusBar systemStatusBar] statusItemWithLength:NSSquareStatusItemLength];
  OrvikTrayTarget* target = [OrvikTrayTarget new];
  target.owner = &item;
  item.target = target;
  item.item.button.target = target;
  item.item.button.action = @selector(clicked:);
  [item.item.button sendActionOn:NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown];
  return &item;
}

void SetTemplateIcon(TrayItem& item, std::string_view png) {
  NSImage* image = [[NSImage alloc] initWithData:[NSData dataWithBytes:png.data() length:png.size()]];
  image.size = NSMakeSize(18, 18);  // 44 px drawn at the status bar's height
  [image setTemplate:YES];          // tinted by the system for a light or dark menu bar
  item.item.button.image = image;
}

// The status item's button does not show it; kept so the shell knows the name.
void SetTooltip(TrayItem& item, const std::string& text) { item.item.button.toolTip = ns(text); }
void SetMenu(TrayItem& item, Menu& menu) { item.menu = &menu; }

void AttachWindow(TrayItem& item, Window& window, int offset) {
  item.attached = &window;
  item.offset = offset;
}

void ShowAttached(TrayItem& item) {
  runOnUi([&] {
    if (item.attached) showAtIcon(item);
  });
}

Menu* CreateMenu(Desktop& app) {
  auto& menu = *app.menus.emplace_back(std::make_unique<Menu>());
  menu.menu = [NSMenu new];
  return &menu;
}

void AddEntry(Menu& menu, const std::string& label, std::function<void()> action) {
  OrvikMenuTarget* target = [OrvikMenuTarget new];
  target.action = &menu.actions.emplace_back(std::move(action));
  NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:ns(label) action:@selector(chosen:) keyEquivalent:@""];
  entry.target = target;
  menu.targets.push_back(target);
  [menu.menu addItem:entry];
}

void AddSeparator(Menu& menu) { [menu.menu addItem:[NSMenuItem separatorItem]]; }

}  // namespace orvik::shell
