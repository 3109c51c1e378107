#include "installer.hpp"

#include <map>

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

Result<void> matchSha(std::string_view actual, std::string_view sha) {
  if (actual != sha) return std::unexpected(toolDigestMismatch());
  return {};
}

std::string lookup(const std::map<std::string, std::string>& m, std::string_view key) {
  auto it = m.find(std::string(key));
  return it == m.end() ? "" : it->second;
}

}  // namespace

Result<void> CheckPlatform(std::string_view os, std::string_view arch) {
  if (os == "darwin" && arch == "arm64") return {};
  return std::unexpected(Fail(fmt::format(
      "目前只支持 Apple 芯片的 Mac（当前 {}/{}）；Intel Mac 请用终端安装：curl -fsSL {}/j | sh", os, arch, DefaultServer())));
}

Result<std::string> fetch(const http::Client& client, const std::string& url, size_t cap,
                          const std::function<void(std::string_view)>& onData) {
  auto r = client.Send({.Url = url,
                        .Headers = {"X-Orvik-Install: anonymous", "User-Agent: orvik-desktop"},
                        .Cap = cap,
                        .OnData = onData});
  if (!r) return std::unexpected(Wrap("下载失败：", std::move(r.error())));
  if (r->Status != 200) return std::unexpected(Fail(fmt::format("下载 {} 失败：HTTP {}", url, r->Status)));
  if (!r->ReadError.empty()) return std::unexpected(Fail(std::move(r->ReadError)));
  return std::move(r->Body);
}

Result<std::string> checkSha(std::string bytes, std::string_view sha) {
  if (auto ok = matchSha(sha256Hex(bytes), sha); !ok) return std::unexpected(std::move(ok.error()));
  return bytes;
}

Result<std::string> downloadVerified(const http::Client& client, const std::string& base, std::string_view sha,
                                     std::string_view gzSha) {
  const std::string platform(kPlatformKey);
  if (!gzSha.empty()) {
    // Hash while the bytes arrive, so checking costs next to nothing after the download.
    Sha256 gzHash;
    auto gz = fetch(client, base + platform + ".gz", kCompressedCap, [&](std::string_view d) { gzHash.Update(d); });
    if (gz) {
      if (gzHash.HexDigest() != gzSha) return std::unexpected(Fail("压缩包校验失败（sha256 不符），已拒绝安装"));
      auto inflated = gunzip(*gz, kExecutableCap);
      gz->clear();
      gz->shrink_to_fit();
      if (!inflated) return std::unexpected(Wrap("解压失败：", std::move(inflated.error())));
      // Past the cap the output is cut, and a cut executable cannot match its digest.
      if (inflated->OverCap) return std::unexpected(toolDigestMismatch());
      return checkSha(std::move(inflated->Bytes), sha);
    }
    // No compressed build to be had: fall back to the plain one.
  }
  Sha256 hash;
  auto plain = fetch(client, base + platform, kExecutableCap, [&](std::string_view d) { hash.Update(d); });
  if (!plain) return plain;
  if (auto ok = matchSha(hash.HexDigest(), sha); !ok) return std::unexpected(std::move(ok.error()));
  return plain;
}

Result<void> writeExecutable(const std::string& path, std::string_view bytes) {
  const std::string dir = fs::dirName(path), tmp = path + ".tmp-desktop";
  if (auto ok = fs::makeDirs(dir, 0755); !ok) return ok;
  // O_NOFOLLOW: a planted link at the temporary name must not redirect the write elsewhere.
  auto f = fs::File::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0755);
  if (!f) return std::unexpected(std::move(f.error()));
  if (auto ok = f->WriteAll(bytes); !ok) return ok;
  if (auto ok = f->Chmod(0755); !ok) return ok;  // whatever the umask or a leftover file said
  // On disk before the rename, so a crash leaves the old tool or the whole new one, never a torn file.
  if (auto ok = f->Sync(); !ok) return ok;
  if (auto ok = f->Close(); !ok) return ok;
  if (auto ok = fs::rename(tmp, path); !ok) return ok;
  fs::syncDir(dir);
  return {};
}

Result<std::string> InstallOrvik(std::string_view server, std::string_view home, const http::Options& options) {
  const Paths paths{std::string(home)};
  const std::string base = std::string(server) + "/api/v2/client/orvik/";
  http::Client client(options);

  auto manifest = fetch(client, base + "version", kManifestCap);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  wire::Release release;
  if (auto ok = json::Decode(*manifest, release); !ok)
    return std::unexpected(Wrap("版本信息不是合法 JSON：", std::move(ok.error())));
  const std::string sha = lookup(release.sha256, kPlatformKey), gzSha = lookup(release.gz_sha256, kPlatformKey);
  if (sha.empty()) return std::unexpected(Fail(fmt::format("云端没有 {} 的 orvik", kPlatformKey)));

  auto executable = downloadVerified(client, base, sha, gzSha);
  if (!executable) return std::unexpected(std::move(executable.error()));
  if (auto ok = writeExecutable(paths.OrvikBin(), *executable); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = fs::makeDirs(paths.StateDir(), 0700); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = fs::writeFile(joinPath({paths.StateDir(), "default-server"}), std::string(server) + "\n", 0600); !ok)
    return std::unexpected(std::move(ok.error()));
  return release.latest;
}

}  // namespace orvik
