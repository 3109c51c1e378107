// The folder picker: a sheet on the panel. It does not block: the answer arrives in its handler.
#include "cocoa_native.h"

namespace orvik::shell::native {

void chooseFolder(Window& parent, const FolderDialog& d) {
  NSOpenPanel* open = [NSOpenPanel openPanel];
  open.message = ns(d.Title);
  open.canChooseFiles = NO;
  open.canChooseDirectories = YES;
  open.canCreateDirectories = YES;
  open.resolvesAliases = NO;  // a chosen alias comes back as the alias's own path
  open.allowsMultipleSelection = NO;
  if (!d.Start.empty()) open.directoryURL = [NSURL fileURLWithPath:ns(d.Start) isDirectory:YES];
  parent.dialog = open;
  // The block keeps its own copy of the events: it may run after the window has gone.
  WindowEvents events = parent.events;
  [open beginSheetModalForWindow:parent.window
               completionHandler:^(NSModalResponse result) {
                 events.FolderChosen(result == NSModalResponseOK ? str(open.URLs.firstObject.path) : std::string());
               }];
}

void dismissFolderDialog(Window& parent) {
  if (NSOpenPanel* open = std::exchange(parent.dialog, nil)) [parent.window endSheet:open returnCode:NSModalResponseCancel];
}

}  // namespace orvik::shell::native
