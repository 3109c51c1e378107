#pragma once
// The page files, compiled into the executable from frontend/dist, plus the shell's own files under
// /_shell/ (a prefix no page file may use).
#include <string_view>

namespace orvik::shell {

inline constexpr std::string_view kCallPath = "/_shell/call";

struct Asset {
  std::string_view Path;  // "index.html", "_shell/runtime.js"
  std::string_view Bytes;
  std::string_view ContentType;
};

// The file for a request path ("/" is index.html; a query or fragment is ignored); nullptr when none.
const Asset* FindAsset(std::string_view requestPath);
std::string_view contentTypeFor(std::string_view path);

}  // namespace orvik::shell
