#pragma once
// Installs the `orvik` tool from the member's server: manifest, anonymous download, SHA-256 check,
// atomic replacement of ~/.local/bin/orvik, and the server recorded in default-server.
#include <functional>
#include <string>
#include <string_view>

#include "core/control.hpp"
#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/http.hpp"
#include "core/sha256.hpp"
#include "core/sink.hpp"
#include "core/stop.hpp"

namespace orvik {

inline constexpr size_t kManifestCap = 1u << 20;
inline constexpr size_t kCompressedCap = 256u << 20;
inline constexpr size_t kExecutableCap = 512u << 20;

// Returns the manifest's `latest` (possibly empty). Reports "download" (bytes of the build),
// "verify" and "install". Once the tool is renamed into place the install is complete, stop or not.
Result<std::string> InstallOrvik(std::string_view server, std::string_view home, const Control& control = {},
                                 const http::Options& options = {});

// One anonymous download of `url`: the body of a 200 reply goes to `to` piece by piece, at most `cap`
// bytes, `onHead` hearing what is known of it first; an error from `to` ends the download with that
// error.
Result<void> fetchInto(const http::Client& client, const std::string& url, size_t cap, StopToken stop, const Sink& to,
                       const std::function<void(const http::Head&)>& onHead = {});
// The whole body of a small anonymous download.
Result<std::string> fetch(const http::Client& client, const std::string& url, size_t cap, StopToken stop = {});
// The new tool on its way in: a replacement of `path` (mode 0600 until installed), hashed as it is
// written.
class StagedTool {
 public:
  static Result<StagedTool> Create(const std::string& path);  // makes the folder
  Result<void> Write(std::string_view bytes);
  // Fails unless what was written has this digest (the tool's digest mismatch); call once.
  Result<void> Verify(std::string_view sha);
  // Mode 0755, flushed to disk, one rename: `path` is the old file or the new one. A stop before
  // the rename leaves `path` as it was.
  Result<void> Install(StopToken stop = {});

 private:
  explicit StagedTool(fs::Replacement next) : next_(std::move(next)) {}
  fs::Replacement next_;
  Sha256 hash_;
};

// The executable from `base` into a StagedTool for `target`, compressed when `gzSha` is listed:
// inflated and hashed while it arrives, checked against both digests. Memory stays small.
Result<StagedTool> downloadVerified(const http::Client& client, const std::string& base, std::string_view sha,
                                    std::string_view gzSha, const std::string& target, const Control& control = {});
// `bytes` through a StagedTool.
Result<void> writeExecutable(const std::string& path, std::string_view bytes, StopToken stop = {});

}  // namespace orvik
