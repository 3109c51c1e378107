// The folder picker: a sheet on the panel. It does not block: the answer arrives in its handler.
#include "cocoa_native.h"

namespace orvik::shell::native {

void chooseFolder(Window& parent, const FolderDialog& d, std::function<void(Result<std::string>)> done) {
  NSOpenPanel* open = [NSOpenPanel openPanel];
  open.message = ns(d.Title);
  open.canChooseFiles = NO;
  open.canChooseDirectories = YES;
  open.canCreateDirectories = YES;
  open.resolvesAliases = NO;  // a chosen alias comes back as the alias's own path
  open.allowsMultipleSelection = NO;
  if (!d.Start.empty()) open.directoryURL = [NSURL fileURLWithPath:ns(d.Start) isDirectory:YES];
  parent.dialog = open;
  parent.dialogDone = std::move(done);
  Window* w = &parent;
  [open beginSheetModalForWindow:parent.window
               completionHandler:^(NSModalResponse result) {
                 std::string chosen = result == NSModalResponseOK ? str(open.URLs.firstObject.path) : std::string();
                 auto finish = std::move(w->dialogDone);
                 w->dialog = nil;
                 if (finish) finish(std::move(chosen));
               }];
}

void dismissFolderDialog(Window& parent) {
  if (parent.dialog) [parent.window endSheet:parent.dialog returnCode:NSModalResponseCancel];
}

}  // namespace orvik::shell::native
