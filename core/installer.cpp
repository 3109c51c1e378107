#include "installer.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "fs.hpp"
#include "gzip.hpp"
#include "paths.hpp"
#include "platform.hpp"
#include "session.hpp"
#include "sha256.hpp"
#include "wire.hpp"

namespace orvik {
namespace {

Error toolDigestMismatch() { return Fail("orvik 校验失败（sha256 不符），已拒绝安装"); }

// Whether the digest came out as `want`; the mismatch is the caller's to word.
Result<bool> digestIs(Sha256& hash, std::string_view want) {
  auto got = hash.HexDigest();
  if (!got) return std::unexpected(std::move(got.error()));
  return *got == want;
}

Error statusError(const std::string& url, long status) { return Fail(fmt::format("下载 {} 失败：HTTP {}", url, status)); }

std::string lookup(const std::map<std::string, std::string>& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? "" : it->second;
}

// A body kept whole, hashed and reported as it arrives.
struct Received {
  std::string bytes;
  Sha256 hash;

  Result<void> take(const http::Head& head, std::string_view piece, const Control& control) {
    if (bytes.empty()) bytes.reserve(std::min<uint64_t>(head.Length, kExecutableCap));
    bytes.append(piece);
    hash.Update(piece);
    report(control, "download", bytes.size(), head.Length);
    return {};
  }
};

Result<Received> download(const http::Client& client, const std::string& url, size_t cap, const Control& control) {
  Received r;
  auto got = fetchInto(client, url, cap, control.Stop,
                       [&](const http::Head& head, std::string_view piece) { return r.take(head, piece, control); });
  if (!got) return std::unexpected(std::move(got.error()));
  return r;
}

}  // namespace

Result<void> CheckPlatform(std::string_view os, std::string_view arch) {
  if (os == "darwin" && arch == "arm64") return {};
  return std::unexpected(Fail(fmt::format(
      "目前只支持 Apple 芯片的 Mac（当前 {}/{}）；Intel Mac 请用终端安装：curl -fsSL {}/j | sh", os, arch, DefaultServer())));
}

Result<void> fetchInto(const http::Client& client, const std::string& url, size_t cap, std::stop_token stop,
                       const std::function<Result<void>(const http::Head&, std::string_view)>& take) {
  std::optional<Error> own;  // ours, not the transport's: returned as it is
  // As served (no content coding undone): the digests cover the bytes the server sends.
  auto r = client.Send({.Url = url,
                        .Headers = {"X-Orvik-Install: anonymous", "User-Agent: orvik-desktop"},
                        .Cap = cap,
                        .Sink = [&](const http::Head& head, std::string_view piece) -> Result<void> {
                          if (head.Status != 200) own = statusError(url, head.Status);
                          else if (auto ok = take(head, piece); !ok) own = std::move(ok.error());
                          if (own) return std::unexpected(*own);
                          return {};
                        },
                        .Stop = stop});
  if (own) return std::unexpected(std::move(*own));
  if (!r) return std::unexpected(r.error().IsCancelled() ? CancelledError() : Wrap("下载失败：", std::move(r.error())));
  if (r->Status != 200) return std::unexpected(statusError(url, r->Status));
  if (r->ReadError) return std::unexpected(std::move(*r->ReadError));
  return {};
}

Result<std::string> fetch(const http::Client& client, const std::string& url, size_t cap, std::stop_token stop) {
  std::string body;
  auto got = fetchInto(client, url, cap, stop, [&](const http::Head&, std::string_view piece) -> Result<void> {
    body.append(piece);
    return {};
  });
  if (!got) return std::unexpected(std::move(got.error()));
  return body;
}

Result<std::string> downloadVerified(const http::Client& client, const std::string& base, std::string_view sha,
                                     std::string_view gzSha, const Control& control) {
  const std::string platform(kPlatformKey);
  if (!gzSha.empty()) {
    auto gz = download(client, base + platform + ".gz", kCompressedCap, control);
    if (gz) {
      report(control, "verify");
      auto gzMatches = digestIs(gz->hash, gzSha);
      if (!gzMatches) return std::unexpected(std::move(gzMatches.error()));
      if (!*gzMatches) return std::unexpected(Fail("压缩包校验失败（sha256 不符），已拒绝安装"));
      auto inflated = gunzip(gz->bytes, kExecutableCap, control.Stop);
      gz->bytes = std::string();
      if (!inflated && inflated.error().IsCancelled()) return std::unexpected(std::move(inflated.error()));
      if (!inflated) return std::unexpected(Wrap("解压失败：", std::move(inflated.error())));
      // Past the cap the output is cut, and a cut executable cannot match its digest.
      if (inflated->OverCap) return std::unexpected(toolDigestMismatch());
      Sha256 hash;
      hash.Update(inflated->Bytes);
      auto matches = digestIs(hash, sha);
      if (!matches) return std::unexpected(std::move(matches.error()));
      if (!*matches) return std::unexpected(toolDigestMismatch());
      return std::move(inflated->Bytes);
    }
    // No compressed build to be had: fall back to the plain one (but a stop is a stop).
    if (gz.error().IsCancelled()) return std::unexpected(std::move(gz.error()));
  }
  auto plain = download(client, base + platform, kExecutableCap, control);
  if (!plain) return std::unexpected(std::move(plain.error()));
  report(control, "verify");
  auto matches = digestIs(plain->hash, sha);
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (!*matches) return std::unexpected(toolDigestMismatch());
  return std::move(plain->bytes);
}

Result<void> writeExecutable(const std::string& path, std::string_view bytes, std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(CancelledError());
  const std::string dir = fs::dirName(path), tmp = path + ".tmp-desktop";
  if (auto ok = fs::makeDirs(dir, 0755); !ok) return ok;
  // O_NOFOLLOW: a planted link at the temporary name must not redirect the write elsewhere.
  auto f = fs::File::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0755);
  if (!f) return std::unexpected(std::move(f.error()));
  fs::Scratch scratch(tmp);  // gone again unless renamed into place
  if (auto ok = f->WriteAll(bytes); !ok) return ok;
  if (auto ok = f->Chmod(0755); !ok) return ok;  // whatever the umask or a leftover file said
  // On disk before the rename, so a crash leaves the old tool or the whole new one, never a torn file.
  if (auto ok = f->Sync(); !ok) return ok;
  if (auto ok = f->Close(); !ok) return ok;
  if (stop.stop_requested()) return std::unexpected(CancelledError());
  if (auto ok = fs::rename(tmp, path); !ok) return ok;
  scratch.Keep();
  fs::syncDir(dir);
  return {};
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
  const std::string sha = lookup(release.sha256, kPlatformKey), gzSha = lookup(release.gz_sha256, kPlatformKey);
  if (sha.empty()) return std::unexpected(Fail(fmt::format("云端没有 {} 的 orvik", kPlatformKey)));

  auto executable = downloadVerified(client, base, sha, gzSha, control);
  if (!executable) return std::unexpected(std::move(executable.error()));
  report(control, "install");
  // One install at a time on this folder (other instances of the program, other threads), from
  // the first write to default-server: the tool there is always whole, and each answer true.
  if (auto ok = fs::makeDirs(paths.BinDir(), 0755); !ok) return std::unexpected(std::move(ok.error()));
  auto lock = fs::FolderLock::Take(paths.BinDir(), control.Stop);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto ok = writeExecutable(paths.OrvikBin(), *executable, control.Stop); !ok)
    return std::unexpected(std::move(ok.error()));
  // The tool is in place: the install is complete, so its record is written even if a stop came meanwhile.
  if (auto ok = fs::makeDirs(paths.StateDir(), 0700); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = fs::writeFile(joinPath({paths.StateDir(), "default-server"}), std::string(server) + "\n", 0600); !ok)
    return std::unexpected(std::move(ok.error()));
  return release.latest;
}

}  // namespace orvik
