// Application, threads and timers.
#include <thread>

#include "cocoa_shell.hpp"

using namespace orvik::shell;

@interface OrvikAppDelegate : NSObject <NSApplicationDelegate>
@property(assign) Desktop* desktop;
@end

@implementation OrvikAppDelegate
- (void)applicationDidFinishLaunching:(id)notification {
  self.desktop->running = true;
  for (auto& listener : self.desktop->started) spawn(listener);
}
- (BOOL)applicationShouldHandleReopen:(id)sender hasVisibleWindows:(BOOL)flag {
  for (auto& listener : self.desktop->reopened) spawn(listener);
  return NO;
}
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(id)sender {
  return NO;
}
@end

namespace orvik::shell {

void runOnUi(const std::function<void()>& step) {
  if ([NSThread isMainThread]) return step();
  dispatch_sync(dispatch_get_main_queue(), ^{
    step();
  });
}

void spawn(std::function<void()> work) { std::thread(std::move(work)).detach(); }

Result<Desktop*> CreateApplication(const AppSettings& settings, const Bridge& service) {
  static Desktop app;
  app.settings = settings;
  app.service = &service;
  [NSApplication sharedApplication];
  // Accessory: no Dock icon and no menu bar of our own.
  [NSApp setActivationPolicy:NSApplicationActivationPolicyAccessory];
  OrvikAppDelegate* delegate = [OrvikAppDelegate new];
  delegate.desktop = &app;
  app.delegate = delegate;
  NSApp.delegate = delegate;
  app.facade.Running = [] { return app.running; };
  app.facade.Terminate = [] {
    runOnUi([] { [NSApp terminate:nil]; });
  };
  app.facade.ChooseFolder = [](Window* parent, const FolderDialog& dialog) { return chooseFolder(parent, dialog); };
  return &app;
}

Application& Service(Desktop& app) { return app.facade; }

void OnStarted(Desktop& app, std::function<void()> listener) { app.started.push_back(std::move(listener)); }
void OnReopened(Desktop& app, std::function<void()> listener) { app.reopened.push_back(std::move(listener)); }

void After(Desktop&, std::chrono::milliseconds delay, std::function<void()> fire) {
  auto shared = std::make_shared<std::function<void()>>(std::move(fire));
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delay.count() * NSEC_PER_MSEC), dispatch_get_main_queue(), ^{
    spawn(*shared);
  });
}

Result<void> Run(Desktop&) {
  [NSApp run];
  return {};
}

}  // namespace orvik::shell
