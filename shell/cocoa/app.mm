// The application: AppKit's loop as an accessory (no Dock icon, no menu bar), waking it from other
// threads, timers.
#include "shell/cocoa/cocoa_native.h"

using namespace orvik::shell;

@interface OrvikAppDelegate : NSObject <NSApplicationDelegate>
@property(assign) native::App* owner;
@end

@implementation OrvikAppDelegate
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  self.owner->events.Launched();
}
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  self.owner->events.Reopened();
  return NO;
}
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  return NO;
}
// We restore no windows; saying so keeps macOS 14 from warning at every launch.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  return YES;
}
// Logout or a quit from outside: quit our way, and let AppKit end the process once work has ended.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  self.owner->terminating = true;
  self.owner->events.QuitRequested();
  return NSTerminateLater;
}
@end

namespace {

// An accessory shows no menu bar, yet key equivalents reach the responder chain only through a
// main menu: without these items Cmd-C, Cmd-V, Cmd-X, Cmd-A and Cmd-Z would do nothing in the page.
NSMenu* editMenu() {
  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"编辑"];
  [edit addItemWithTitle:@"撤销" action:@selector(undo:) keyEquivalent:@"z"];
  NSMenuItem* redo = [edit addItemWithTitle:@"重做" action:@selector(redo:) keyEquivalent:@"z"];
  redo.keyEquivalentModifierMask = NSEventModifierFlagCommand | NSEventModifierFlagShift;
  [edit addItem:[NSMenuItem separatorItem]];
  [edit addItemWithTitle:@"剪切" action:@selector(cut:) keyEquivalent:@"x"];
  [edit addItemWithTitle:@"拷贝" action:@selector(copy:) keyEquivalent:@"c"];
  [edit addItemWithTitle:@"粘贴" action:@selector(paste:) keyEquivalent:@"v"];
  [edit addItemWithTitle:@"全选" action:@selector(selectAll:) keyEquivalent:@"a"];
  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:@"编辑" action:nil keyEquivalent:@""];
  item.submenu = edit;
  [bar addItem:item];
  return bar;
}

}  // namespace

namespace orvik::shell::native {

void destroy(App* app) {
  NSApp.delegate = nil;  // nothing reaches the App once it has gone
  delete app;
}

Result<Ptr<App>> createApp(const AppSettings& settings, AppEvents events) {
  [NSApplication sharedApplication];
  [NSApp setActivationPolicy:NSApplicationActivationPolicyAccessory];
  NSApp.mainMenu = editMenu();
  Ptr<App> app(new App{.events = std::move(events), .startStep = settings.StartStep});
  reached(*app, "toolkit up");
  OrvikAppDelegate* delegate = [OrvikAppDelegate new];
  delegate.owner = app.get();
  app->delegate = delegate;
  NSApp.delegate = delegate;
  return app;
}

void destroy(Activity* a) {
  [NSProcessInfo.processInfo endActivity:a->token];
  delete a;
}

// An accessory app with no window on screen is a candidate for App Nap, which would slow a download
// to a crawl; a user-initiated activity keeps it at full speed and the Mac from idling into sleep.
Ptr<Activity> beginActivity(App&, const std::string& reason) {
  return Ptr<Activity>(new Activity{[NSProcessInfo.processInfo beginActivityWithOptions:NSActivityUserInitiated
                                                                                 reason:nsText(reason)]});
}

// A worker thread has no autorelease pool of its own: what CoreFoundation, CFNetwork or Secure
// Transport leave to one would pile up until the thread ends, which an idle worker does only after a
// while ("Using Autorelease Pool Blocks" in Apple's Advanced Memory Management Programming Guide).
void runTask(const std::function<void()>& task) {
  @autoreleasepool {
    task();
  }
}

void run(App&) { [NSApp run]; }

void stop(App& app) {
  // Asked by the system: its answer lets AppKit end the process.
  if (app.terminating) return [NSApp replyToApplicationShouldTerminate:YES];
  [NSApp stop:nil];
  // -stop: takes effect after the next event; send one.
  if (NSEvent* wakeUp = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                           location:NSMakePoint(0, 0)
                                      modifierFlags:0
                                          timestamp:0
                                       windowNumber:0
                                            context:nil
                                            subtype:0
                                              data1:0
                                              data2:0])
    [NSApp postEvent:wakeUp atStart:YES];
}

// Steps run in blocks on the main queue, which runs no other block until one returns: a step must
// never start a modal loop (a sheet is none, and the status menu opens from the click itself).
void wake(App& app) {
  AppEvents events = app.events;  // the block keeps its own copy: it may run after the App has gone
  dispatch_async(dispatch_get_main_queue(), ^{ events.Woken(); });
}

void after(App&, std::chrono::milliseconds delay, std::function<void()> fire) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay.count()) * int64_t(NSEC_PER_MSEC)),
                 dispatch_get_main_queue(), ^{ fire(); });
}

}  // namespace orvik::shell::native
