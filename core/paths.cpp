/*
 * Builds paths as text only: the Paths methods hand the pieces they join to joinPath, which leaves
 * the tidying to cleanPath. Neither looks at the disk, so symbolic links are not followed when
 * ".." is resolved. An empty Home is skipped as a piece, which makes the results relative, such as
 * .local/bin.
 */
#include "core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orvik {

std::string UserHome() {
  // A HOME set to nothing counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "";
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  size_t r = 0, dotdot = 0;  // dotdot: where ".." can no longer back up past
  if (rooted) {
    out = "/";
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      // For "/a/b/.." w stops at 2 and leaves "/a"; directly under the root, ".." is dropped.
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        // Raising the floor keeps the next ".." from erasing this one, so "../.." survives.
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      while (r < n && path[r] != '/') out += path[r++];
    }
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (auto p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  // cleanPath would turn an empty string into ".".
  return joined.empty() ? joined : cleanPath(joined);
}

std::string Paths::BinDir() const { return joinPath({Home, ".local", "bin"}); }
std::string Paths::OrvikBin() const { return joinPath({BinDir(), "orvik"}); }
std::string Paths::StateDir() const { return joinPath({Home, ".config", "kyv"}); }
std::string Paths::DefaultWork() const { return joinPath({Home, "orvik"}); }

std::string Paths::Expand(std::string_view path) const {
  if (!path.starts_with("~/")) return std::string(path);
  return joinPath({Home, path.substr(2)});
}

}  // namespace orvik
