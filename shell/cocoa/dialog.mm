// The folder picker: a panel of its own, in the middle of the screen the panel is on and at the
// panel's level. As a sheet it would hang off a 340-point borderless panel near the screen's edge.
// It does not block: the answer arrives in its handler.
#include "shell/cocoa/cocoa_native.h"

namespace orvik::shell::native {

void chooseFolder(Window& parent, const FolderDialog& d) {
  NSOpenPanel* open = [NSOpenPanel openPanel];
  open.message = nsText(d.Title);
  open.canChooseFiles = NO;
  open.canChooseDirectories = YES;
  open.canCreateDirectories = YES;
  open.resolvesAliases = NO;  // a chosen alias comes back as the alias's own path
  open.allowsMultipleSelection = NO;
  // A start folder whose name is not UTF-8 is left to the panel's own choice.
  if (NSString* start = d.Start.empty() ? nil : ns(d.Start))
    open.directoryURL = [NSURL fileURLWithPath:start isDirectory:YES];
  open.level = parent.window.level;  // not beneath the floating panel
  // An accessory program has no Dock icon to bring a hidden panel back with: it stays while another
  // application is in front. It opens where the panel is, over a full-screen application too.
  open.hidesOnDeactivate = NO;
  open.collectionBehavior = parent.window.collectionBehavior;
  const NSRect area = (parent.window.screen ?: NSScreen.mainScreen).visibleFrame;
  const NSSize size = open.frame.size;
  [open setFrameOrigin:NSMakePoint(area.origin.x + (area.size.width - size.width) / 2,
                                   area.origin.y + (area.size.height - size.height) / 2)];
  parent.dialog = open;
  // An open panel gets keys only while the application is active: asked again here, in the way that
  // is not turned down from macOS 14 on (see show() in window.mm), since the member may have gone to
  // another application since the panel showed.
  [NSApp activateIgnoringOtherApps:YES];
  // The block keeps its own copy of the events: it may run after the window has gone.
  WindowEvents events = parent.events;
  [open beginWithCompletionHandler:^(NSModalResponse result) {
    events.FolderChosen(result == NSModalResponseOK ? str(open.URLs.firstObject.path) : std::string());
  }];
}

// Answered through the handler, as cancelled.
void dismissFolderDialog(Window& parent) {
  if (NSOpenPanel* open = std::exchange(parent.dialog, nil)) [open cancel:nil];
}

}  // namespace orvik::shell::native
