/*
 * Answers page requests from the embedded files by turning a request path into an asset's relative
 * name, and picks a content type by a name's ending.
 */
#include "assets.hpp"

#include <span>

namespace orvik::shell {

// Generated at build time from frontend/dist and shell/runtime.js.
std::span<const Asset> embeddedAssets();

std::string_view contentTypeFor(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".svg", "image/svg+xml"},             {".png", "image/png"},
      {".woff2", "font/woff2"},              {".txt", "text/plain; charset=utf-8"},
  };
  // The comparison is case-sensitive: "a.PNG" matches no entry and gets the fallback type.
  for (const auto& t : types)
    if (path.ends_with(t.ext)) return t.type;
  return "application/octet-stream";
}

const Asset* FindAsset(std::string_view requestPath) {
  // Without ? or # the search gives npos and substr keeps the whole path; "/app.js?v=2" becomes
  // "/app.js".
  requestPath = requestPath.substr(0, requestPath.find_first_of("?#"));
  if (!requestPath.starts_with('/')) return nullptr;
  requestPath.remove_prefix(1);
  // Only the bare root gets index.html: "/docs/" is looked up as "docs/".
  if (requestPath.empty()) requestPath = "index.html";
  for (const Asset& a : embeddedAssets())
    if (a.Path == requestPath) return &a;
  return nullptr;
}

}  // namespace orvik::shell
