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
  Window* w = &parent;
  [open beginSheetModalForWindow:parent.window
               completionHandler:^(NSModalResponse result) {
                 std::string chosen = result == NSModalResponseOK ? str(open.URLs.firstObject.path) : std::string();
                 w->dialog = nil;
                 FolderChosen(w->core, std::move(chosen));
               }];
}

void dismissFolderDialog(Window& parent) {
  if (parent.dialog) [parent.window endSheet:parent.dialog returnCode:NSModalResponseCancel];
}

}  // namespace orvik::shell::native
