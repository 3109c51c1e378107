#pragma once
// What the service behind the page may ask of the running shell, handed to it when it is made.
// An operation left empty is not available (no shell: tests, the development server).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "settings.hpp"
#include "stop.hpp"

namespace orvik::shell {

class Application;
class Window;

struct Host {
  // Folders only, new folders allowed, aliases not resolved, single choice, modal to the panel;
  // "" when cancelled. Waits for the answer.
  std::function<Result<std::string>(const FolderDialog&)> ChooseFolder;
  // The folder in the system's file manager; waits for the opener to finish.
  std::function<Result<void>(const std::string& path)> OpenFolder;
  // Begins quitting; returns at once.
  std::function<void()> Quit;
  // Whether the application runs (launched and not quitting).
  std::function<bool()> Running;
  // Work the member asked for runs while the returned hold lives: the system does not slow the
  // program down or let the machine idle into sleep meanwhile.
  std::function<std::shared_ptr<void>(const std::string& reason)> HoldActivity;
  // Requested when the application begins to quit: long work ends early and safely.
  StopToken Stopping;
  // One named event, with its JSON data, to the page (fire and forget); from any thread.
  std::function<void(std::string_view name, std::string_view json)> Emit;
};

// The running application's host, with `panel` as the parent of its dialogs.
Host HostFor(Application& app, Window& panel);

// The system's folder opener: `open` on macOS, `xdg-open` elsewhere.
extern const char* const kFolderOpener;
// Runs the opener with `path` as its one argument, directly (no shell), and waits for it.
Result<void> OpenFolder(const std::string& path, const std::string& opener = kFolderOpener);

}  // namespace orvik::shell
