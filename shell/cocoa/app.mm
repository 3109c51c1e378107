// The application: AppKit's loop as an accessory (no Dock icon, no menu bar), waking it from other
// threads, timers.
#include "cocoa_native.h"

using namespace orvik::shell;

@interface OrvikAppDelegate : NSObject <NSApplicationDelegate>
@property(assign) native::App* owner;
@end

@implementation OrvikAppDelegate
- (void)applicationDidFinishLaunching:(id)notification {
  Launched(self.owner->core);
}
- (BOOL)applicationShouldHandleReopen:(id)sender hasVisibleWindows:(BOOL)flag {
  Reopened(self.owner->core);
  return NO;
}
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(id)sender {
  return NO;
}
// Logout or a quit from outside: quit our way, and let AppKit end the process once work has ended.
- (NSApplicationTerminateReply)applicationShouldTerminate:(id)sender {
  self.owner->terminating = true;
  Quit(self.owner->core);
  return NSTerminateLater;
}
@end

namespace orvik::shell::native {

void destroy(App* app) { delete app; }

Result<Ptr<App>> createApp(shell::Application& core) {
  [NSApplication sharedApplication];
  [NSApp setActivationPolicy:NSApplicationActivationPolicyAccessory];
  Ptr<App> app(new App{.core = core});
  OrvikAppDelegate* delegate = [OrvikAppDelegate new];
  delegate.owner = app.get();
  app->delegate = delegate;
  NSApp.delegate = delegate;
  return app;
}

void run(App&) { [NSApp run]; }

void stop(App& app) {
  if (app.terminating) return [NSApp replyToApplicationShouldTerminate:YES];
  [NSApp stop:nil];
  // -stop: takes effect after the next event; send one.
  [NSApp postEvent:[NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                      location:NSMakePoint(0, 0)
                                 modifierFlags:0
                                     timestamp:0
                                  windowNumber:0
                                       context:nil
                                       subtype:0
                                         data1:0
                                         data2:0]
           atStart:YES];
}

void wake(App& app) {
  shell::Application* core = &app.core;
  dispatch_async(dispatch_get_main_queue(), ^{
    Woken(*core);
  });
}

void after(App&, std::chrono::milliseconds delay, std::function<void()> fire) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay.count()) * int64_t(NSEC_PER_MSEC)),
                 dispatch_get_main_queue(), ^{
                   fire();
                 });
}

}  // namespace orvik::shell::native
