#include "core/installer.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/gzip.hpp"
#include "core/paths.hpp"
#include "core/platform.hpp"
#include "core/wire.hpp"

namespace orvik {
namespace {

Error toolDigestMismatch() { return Fail("orvik 校验失败（sha256 不符），已拒绝安装"); }

Error statusError(const std::string& url, long status) {
  return Fail(fmt::format("下载 {} 失败：HTTP {}", url, status));
}

std::string lookup(const std::map<std::string, std::string>& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? "" : it->second;
}

// Fails with `mismatch` unless the digest came out as `want`, byte for byte: the manifest writes its
// digests in lower-case hex, and one in any other form does not match.
Result<void> matchDigest(Sha256& hash, std::string_view want, const Error& mismatch) {
  auto got = hash.HexDigest();
  if (!got) return std::unexpected(std::move(got.error()));
  if (*got != want) return std::unexpected(mismatch);
  return {};
}

// A download whose pieces go to `take` as they arrive, reported as "download". A failure of `take`
// (the disk, a stop) is ours and comes back in `local`; any other failure is the download's.
Result<void> download(const http::Client& client, const std::string& url, size_t cap, const Control& control,
                      std::optional<Error>& local, const Sink& take) {
  uint64_t done = 0, total = 0;
  return fetchInto(
      client, url, cap, control.Stop,
      [&](std::string_view piece) -> Result<void> {
        done += piece.size();
        Report(control, "download", done, total);
        if (auto ok = take(piece); !ok) {
          local = ok.error();
          return ok;
        }
        return {};
      },
      [&](const http::Head& head) { total = head.Length; });
}

// The compressed build, inflated into `tool` while it arrives. Faults of the stream wait until the
// archive's digest has been checked, so that a wrong archive is named as such first.
Result<void> viaArchive(const http::Client& client, const std::string& url, std::string_view sha,
                        std::string_view gzSha, const Control& control, StagedTool& tool, std::optional<Error>& local,
                        bool& arrived) {
  Sha256 gzHash;
  GzipStream gunzip(kExecutableCap);
  std::optional<Error> streamFault;
  auto got = download(client, url, kCompressedCap, control, local, [&](std::string_view piece) -> Result<void> {
    gzHash.Update(piece);
    if (streamFault) return {};
    bool diskFault = false;
    auto ok = gunzip.Push(
        piece,
        [&](std::string_view out) {
          auto written = tool.Write(out);
          diskFault = !written;
          return written;
        },
        control.Stop);
    if (ok) return {};
    if (diskFault || ok.error().IsCancelled()) return ok;  // ours: the download ends here
    streamFault = std::move(ok.error());
    return {};
  });
  if (!got) return got;
  arrived = true;
  Report(control, "verify");
  if (auto ok = matchDigest(gzHash, gzSha, Fail("压缩包校验失败（sha256 不符），已拒绝安装")); !ok) return ok;
  // Past the cap the output is cut, and a cut executable cannot match its digest.
  if (gunzip.OverCap()) return std::unexpected(toolDigestMismatch());
  if (!streamFault) {
    if (auto ok = gunzip.Finish(); !ok) streamFault = std::move(ok.error());
  }
  if (streamFault) return std::unexpected(Wrap("解压失败：", std::move(*streamFault)));
  return tool.Verify(sha);
}

}  // namespace

Result<void> fetchInto(const http::Client& client, const std::string& url, size_t cap, StopToken stop, const Sink& to,
                       const std::function<void(const http::Head&)>& onHead) {
  std::optional<Error> own;  // ours, not the transport's: returned as it is
  const auto mine = [&own](Error e) {
    own = e;
    return std::unexpected(std::move(e));
  };
  // As served (no content coding undone): the digests cover the bytes the server sends.
  auto r = client.Send({.Url = url,
                        .Headers = {"X-Orvik-Install: anonymous"},
                        .Cap = cap,
                        .BodyTo = [&](std::string_view piece) -> Result<void> {
                          if (auto ok = to(piece); !ok) return mine(std::move(ok.error()));
                          return {};
                        },
                        .OnHead = [&](const http::Head& head) -> Result<void> {
                          if (head.Status != 200) return mine(statusError(url, head.Status));
                          if (onHead) onHead(head);
                          return {};
                        },
                        .Stop = stop});
  if (own) return std::unexpected(std::move(*own));
  if (!r) return std::unexpected(r.error().IsCancelled() ? CancelledError() : Wrap("下载失败：", std::move(r.error())));
  if (r->Status != 200) return std::unexpected(statusError(url, r->Status));
  if (r->ReadError) return std::unexpected(Wrap("下载失败：", std::move(*r->ReadError)));
  return {};
}

Result<std::string> fetch(const http::Client& client, const std::string& url, size_t cap, StopToken stop) {
  std::string body;
  auto got = fetchInto(client, url, cap, stop, [&](std::string_view piece) -> Result<void> {
    body.append(piece);
    return {};
  });
  if (!got) return std::unexpected(std::move(got.error()));
  return body;
}

Result<StagedTool> StagedTool::Create(const std::string& path) {
  if (auto ok = fs::makeDirs(fs::dirName(path), 0755); !ok) return std::unexpected(std::move(ok.error()));
  // Installs take turns, so the scratch file is ours. Unverified bytes are not executable.
  auto next = fs::Replacement::Begin(path);
  if (!next) return std::unexpected(std::move(next.error()));
  return StagedTool(std::move(*next));
}

Result<void> StagedTool::Write(std::string_view bytes) {
  hash_.Update(bytes);
  return next_.Write(bytes);
}

Result<void> StagedTool::Verify(std::string_view sha) { return matchDigest(hash_, sha, toolDigestMismatch()); }

Result<void> StagedTool::Install(StopToken stop) { return next_.Commit(0755, stop); }

Result<StagedTool> downloadVerified(const http::Client& client, const std::string& base, std::string_view sha,
                                    std::string_view gzSha, const std::string& target, const Control& control) {
  const std::string platform(kPlatformKey);
  if (!gzSha.empty()) {
    auto tool = StagedTool::Create(target);
    if (!tool) return std::unexpected(std::move(tool.error()));
    std::optional<Error> local;
    bool arrived = false;
    auto got = viaArchive(client, base + platform + ".gz", sha, gzSha, control, *tool, local, arrived);
    if (got) return std::move(*tool);
    // A download that failed in any way falls back to the plain build; our own failures do not.
    if (arrived || local || got.error().IsCancelled()) return std::unexpected(std::move(got.error()));
  }
  auto tool = StagedTool::Create(target);
  if (!tool) return std::unexpected(std::move(tool.error()));
  std::optional<Error> local;
  auto got = download(client, base + platform, kExecutableCap, control, local,
                      [&](std::string_view piece) { return tool->Write(piece); });
  if (!got) return std::unexpected(std::move(got.error()));
  Report(control, "verify");
  if (auto ok = tool->Verify(sha); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(*tool);
}

Result<void> writeExecutable(const std::string& path, std::string_view bytes, StopToken stop) {
  if (stop.StopRequested()) return std::unexpected(CancelledError());
  auto tool = StagedTool::Create(path);
  if (!tool) return std::unexpected(std::move(tool.error()));
  if (auto ok = tool->Write(bytes); !ok) return ok;
  return tool->Install(stop);
}

Result<std::string> InstallOrvik(std::string_view server, std::string_view home, const Control& control,
                                 const http::Options& options) {
  const Paths paths{std::string(home)};
  const std::string base = std::string(server) + "/api/v2/client/orvik/";
  http::Client client(options);

  auto manifest = fetch(client, base + "version", kManifestCap, control.Stop);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  wire::Release release;
  if (auto ok = json::Decode(*manifest, release); !ok)
    return std::unexpected(Wrap("版本信息不是合法 JSON：", std::move(ok.error())));
  const std::string sha = lookup(release.Sha256, kPlatformKey), gzSha = lookup(release.GzSha256, kPlatformKey);
  if (sha.empty()) return std::unexpected(Fail(fmt::format("云端没有 {} 的 orvik", kPlatformKey)));

  // One install at a time on this folder (other instances of the program, other threads), from the
  // first byte written to default-server: the tool there is always whole, and each answer true.
  if (auto ok = fs::makeDirs(paths.BinDir(), 0755); !ok) return std::unexpected(std::move(ok.error()));
  auto lock = fs::FolderLock::Take(paths.BinDir(), control.Stop);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // The build goes to a scratch file beside the tool as it arrives (inflated, hashed); nothing is
  // renamed into place before both digests matched, and the scratch file never outlives a failure.
  auto tool = downloadVerified(client, base, sha, gzSha, paths.OrvikBin(), control);
  if (!tool) return std::unexpected(std::move(tool.error()));
  Report(control, "install");
  if (auto ok = tool->Install(control.Stop); !ok) return std::unexpected(std::move(ok.error()));
  // The tool is in place: the install is complete, so its record is written even if a stop came meanwhile.
  if (auto ok = fs::makeDirs(paths.StateDir(), 0700); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = fs::replaceFile(joinPath({paths.StateDir(), "default-server"}), std::string(server) + "\n", 0600); !ok)
    return std::unexpected(std::move(ok.error()));
  return release.Latest;
}

}  // namespace orvik
