#include "core/open_folder.hpp"

#include <filesystem>

#include "core/fs.hpp"
#include "core/process.hpp"

namespace orvik {

#ifdef __APPLE__
const char* const kFolderOpener = "/usr/bin/open";
#else
const char* const kFolderOpener = "/usr/bin/xdg-open";
#endif

Result<void> OpenFolder(const std::string& path, const std::string& opener) {
  if (auto ok = fs::requireFolder(path); !ok) return ok;
  // Named from the root, a folder called "-a" or "--version" is never read as one of the opener's
  // options; the opener would resolve a relative path against the same working folder.
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(SystemError("getcwd", path, ec.value()));
  auto done = run({.Path = opener, .Args = {absolute}, .Env = currentEnvironment()});
  if (!done) return std::unexpected(std::move(done.error()));
  if (!done->Succeeded()) return std::unexpected(Fail(done->Describe()));
  return {};
}

}  // namespace orvik
