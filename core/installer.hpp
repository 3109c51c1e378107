#pragma once
// Installs the `orvik` tool from the member's server: manifest, anonymous download, SHA-256 check,
// atomic replacement of ~/.local/bin/orvik, and the server recorded in default-server.
#include <functional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "http.hpp"

namespace orvik {

inline constexpr size_t kManifestCap = 1u << 20;
inline constexpr size_t kCompressedCap = 256u << 20;
inline constexpr size_t kExecutableCap = 512u << 20;

// Returns the manifest's `latest` (possibly empty).
Result<std::string> InstallOrvik(std::string_view server, std::string_view home, const http::Options& options = {});

// One anonymous download of `url`, at most `cap` bytes; `onData` sees the bytes as they arrive.
Result<std::string> fetch(const http::Client& client, const std::string& url, size_t cap,
                          const std::function<void(std::string_view)>& onData = {});
// The executable from `base`, compressed when `gzSha` is listed, checked against the digests.
Result<std::string> downloadVerified(const http::Client& client, const std::string& base, std::string_view sha,
                                     std::string_view gzSha);
Result<std::string> checkSha(std::string bytes, std::string_view sha);
// Through a temporary file flushed to disk, then one rename: `path` is the old file or the new one.
Result<void> writeExecutable(const std::string& path, std::string_view bytes);

}  // namespace orvik
