// The folder picker: a sheet on the panel. The worker that asked waits for the answer.
#include <condition_variable>
#include <mutex>

#include "cocoa_shell.hpp"

namespace orvik::shell {

Result<std::string> chooseFolder(Window* parent, const FolderDialog& d) {
  std::mutex mu;
  std::condition_variable answered;
  bool done = false;
  std::string chosen;
  auto finish = [&](std::string path) {
    std::lock_guard lock(mu);
    chosen = std::move(path);
    done = true;
    answered.notify_one();
  };
  runOnUi([&] {
    NSOpenPanel* open = [NSOpenPanel openPanel];
    open.message = ns(d.Title);
    open.canChooseFiles = NO;
    open.canChooseDirectories = YES;
    open.canCreateDirectories = YES;
    open.resolvesAliases = NO;  // a chosen alias comes back as the alias's own path
    open.allowsMultipleSelection = NO;
    if (!d.Start.empty()) open.directoryURL = [NSURL fileURLWithPath:ns(d.Start) isDirectory:YES];
    auto handle = ^(NSModalResponse result) {
      if (parent) parent->dialogOpen = false;
      finish(result == NSModalResponseOK ? str(open.URLs.firstObject.path) : std::string());
    };
    if (parent) {
      parent->dialogOpen = true;  // the panel stays while its sheet has the focus
      [open beginSheetModalForWindow:parent->window completionHandler:handle];
    } else {
      handle([open runModal]);
    }
  });
  std::unique_lock lock(mu);
  answered.wait(lock, [&] { return done; });
  return chosen;
}

}  // namespace orvik::shell
