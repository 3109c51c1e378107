#include "core/open_folder.hpp"

#include "core/process.hpp"

namespace orvik {

#ifdef __APPLE__
const char* const kFolderOpener = "/usr/bin/open";
#else
const char* const kFolderOpener = "/usr/bin/xdg-open";
#endif

Result<void> OpenFolder(const std::string& path, const std::string& opener) {
  auto done = run({.Path = opener, .Args = {path}, .Env = currentEnvironment()});
  if (!done) return std::unexpected(std::move(done.error()));
  if (!done->Succeeded()) return std::unexpected(Fail(done->Describe()));
  return {};
}

}  // namespace orvik
