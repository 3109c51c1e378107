#pragma once
// A folder shown in the system's file manager.
#include <string>

#include "core/error.hpp"

namespace orvik {

// The system's folder opener: `open` on macOS, `xdg-open` elsewhere.
extern const char* const kFolderOpener;
// Runs the opener with `path`, made absolute, as its one argument, directly (no shell), and waits
// for it. Anything but an existing folder is refused before the opener runs.
Result<void> OpenFolder(const std::string& path, const std::string& opener = kFolderOpener);

}  // namespace orvik
