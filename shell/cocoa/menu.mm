// Menus: each entry's target knows its index; choosing it tells the core.
#include "shell/cocoa/cocoa_native.h"

using namespace orvik::shell;

@interface OrvikMenuTarget : NSObject
@property(assign) native::Menu* owner;
@property(assign) size_t index;
- (void)chosen:(id)sender;
@end

@implementation OrvikMenuTarget
- (void)chosen:(id)sender {
  if (native::Menu* m = self.owner) m->events.Chosen(self.index);
}
@end

namespace orvik::shell::native {

void destroy(Menu* m) {
  for (OrvikMenuTarget* target : m->targets) target.owner = nullptr;
  delete m;
}

Ptr<Menu> createMenu(App&, MenuEvents events) {
  Ptr<Menu> m(new Menu{.events = std::move(events)});
  m->menu = [NSMenu new];
  return m;
}

void addEntry(Menu& menu, const std::string& label, size_t index) {
  OrvikMenuTarget* target = [OrvikMenuTarget new];
  target.owner = &menu;
  target.index = index;
  NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:ns(label) action:@selector(chosen:) keyEquivalent:@""];
  entry.target = target;
  menu.targets.push_back(target);
  [menu.menu addItem:entry];
}

void addSeparator(Menu& menu) { [menu.menu addItem:[NSMenuItem separatorItem]]; }

}  // namespace orvik::shell::native
