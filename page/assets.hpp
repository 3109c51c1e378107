#pragma once
// The embedded page: its files (compiled in from frontend/dist, plus the shell's own files under
// kShellPrefix, which no page file may use), the one response every server of it gives, and its
// origin, the only page that may call the bridge.
#include <array>
#include <string>
#include <string_view>

namespace orvik::page {

struct Asset {
  std::string_view Path;  // "index.html", "_shell/runtime.js"
  std::string_view Bytes;
  std::string_view ContentType;
};

// The file for a request path ("/" is index.html; a query or fragment is ignored); nullptr when none.
const Asset* FindAsset(std::string_view requestPath);
std::string_view contentTypeFor(std::string_view path);

struct Header {
  std::string_view Name, Value;
};

// What a GET of `requestPath` answers, wherever the page is served: 200 with the file, or 404; the
// same headers either way, the security policy among them.
struct AssetResponse {
  int Status = 404;
  std::string_view Body;
  std::array<Header, 5> Headers;
};
AssetResponse RespondWithAsset(std::string_view requestPath);

// Where a page or a message comes from: a scheme and a host, in lower case.
struct PageOrigin {
  std::string Scheme, Host;
  bool MainFrame = true;
};
// The origin of a URL in the main frame; none for anything that is not an absolute URL, or that
// writes a user or a port before its path (another origin).
PageOrigin PageOriginOf(std::string_view url);
// Our page is orvik://app/…, in the main frame: the only page the view shows and the bridge answers.
bool IsOurPage(const PageOrigin& from);

}  // namespace orvik::page
