#pragma once
// The running desktop application as the program's own code sees it. A backend fills in the
// operations for its platform; without a shell (tests, the development server) there is none.
#include <functional>
#include <string>

#include "error.hpp"

namespace orvik::shell {

struct Window;  // a backend's window; opaque here

struct FolderDialog {
  std::string Title;
  std::string Start;  // the folder it opens in
};

struct Application {
  // Whether the native application exists (the shell is running).
  std::function<bool()> Running;
  // Ends the application; runs on the UI thread and returns when done.
  std::function<void()> Terminate;
  // Folders only, new folders allowed, aliases not resolved, single choice. "" when cancelled.
  std::function<Result<std::string>(Window* parent, const FolderDialog&)> ChooseFolder;
};

}  // namespace orvik::shell
