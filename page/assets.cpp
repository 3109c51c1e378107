/*
 * Looks up embedded files by request path, wraps them in a response with fixed headers, and
 * decides whether a scheme, host and frame are the embedded page's. RespondWithAsset builds its
 * 200 or 404 from what FindAsset returns; the body is a view of the asset's bytes, not a copy. The
 * origin check stands apart: PageOriginOf splits a URL and IsOurPage judges the result.
 */
#include "page/assets.hpp"

#include <span>

#include "core/text.hpp"
#include "core/url.hpp"
#include "page/protocol.hpp"

namespace orvik::page {

// Generated at build time from frontend/dist and page/runtime.js.
std::span<const Asset> embeddedAssets();

namespace {

// Scripts, styles and calls from the page itself only; nothing framed, framing it, or posted away.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-src 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

// Matches by suffix and is case-sensitive. Order in the table does not matter: "a.json" ends with
// ".json" but not with ".js".
std::string_view contentTypeFor(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& t : types)
    if (path.ends_with(t.ext)) return t.type;
  return "application/octet-stream";
}

const Asset* FindAsset(std::string_view requestPath) {
  // Without a query or fragment the search gives npos and substr keeps the whole path.
  // "/app.js?v=2" becomes "/app.js", then "app.js"; "/?x" ends up as "index.html".
  requestPath = requestPath.substr(0, requestPath.find_first_of("?#"));
  if (!requestPath.starts_with('/')) return nullptr;
  requestPath.remove_prefix(1);
  if (requestPath.empty()) requestPath = "index.html";
  // Names are compared exactly, with no percent-decoding or ".." handling, so a path reaches only
  // what the table lists.
  for (const Asset& a : embeddedAssets())
    if (a.Path == requestPath) return &a;
  return nullptr;
}

AssetResponse RespondWithAsset(std::string_view requestPath) {
  const Asset* asset = FindAsset(requestPath);
  AssetResponse r{.Status = asset ? 200 : 404,
                  .Body = asset ? asset->Bytes : "",
                  .Headers = {{{"Content-Type", asset ? asset->ContentType : "text/plain; charset=utf-8"},
                               {"Content-Security-Policy", kPolicy},
                               {"X-Frame-Options", "DENY"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Cache-Control", "no-store"}}}};
  return r;
}

PageOrigin PageOriginOf(std::string_view url) {
  auto t = http::ParseUrl(url);
  // The empty scheme and host returned here still carry MainFrame = true; it is the scheme and
  // host comparison that rejects them.
  if (!t || t->UserInfo || !t->Port.empty()) return {};
  return {std::move(t->Scheme), std::move(t->Host)};
}

bool IsOurPage(const PageOrigin& from) {
  // Lowercases again because a PageOrigin can be filled in without PageOriginOf. MainFrame
  // defaults to true, so whoever builds one for a subframe must clear it.
  return from.MainFrame && AsciiLower(from.Scheme) == kPageScheme && AsciiLower(from.Host) == kPageHost;
}

}  // namespace orvik::page
