/*
 * Compresses a build with gzip and puts a release on the fake cloud as three routes: the manifest,
 * the .gz build and the plain build. PublishTool settles the bytes first, takes the digests from
 * them and only then writes the manifest, so a listed digest fits the bytes unless a knob asks for
 * a wrong one.
 */
#include "tests/fake_cloud/tool_release.hpp"

#include <libdeflate.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/handle.hpp"
#include "core/sha256.hpp"

namespace orvik::test {

std::string Gzip(std::string_view data) {
  Handle<libdeflate_compressor, libdeflate_free_compressor> c(libdeflate_alloc_compressor(6));
  // The bound covers the worst case for this input size, so the compressor cannot return 0 for
  // lack of room.
  std::string out(libdeflate_gzip_compress_bound(c.get(), data.size()), '\0');
  size_t n = libdeflate_gzip_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  if (n == 0) throw std::runtime_error("gzip failed");
  out.resize(n);
  return out;
}

void PublishTool(FakeCloud& cloud, const ToolRelease& r) {
  std::string gz = r.twoMembers
                       ? Gzip(r.binary.substr(0, r.binary.size() / 2)) + Gzip(r.binary.substr(r.binary.size() / 2))
                       : Gzip(r.binary);
  // The order counts: a replacement body can still be cut, and the tail comes after the cut. With
  // truncateGz, a 100-byte stream becomes its first 50 bytes plus gzTail.
  if (!r.gzBody.empty()) gz = r.gzBody;
  if (r.truncateGz) gz.resize(gz.size() / 2);
  gz += r.gzTail;
  // A wrong digest is the hash of one byte more, so it is still 64 hex digits and fails on
  // comparison, not on its format.
  std::string sha = *sha256Hex(r.wrongPlainDigest ? r.binary + "x" : r.binary);
  std::string gzSha = *sha256Hex(r.wrongGzDigest ? gz + "x" : gz);
  if (r.upperCaseDigests) {
    for (auto* s : {&sha, &gzSha})
      std::ranges::transform(*s, s->begin(), [](unsigned char c) { return std::toupper(c); });
  }
  // ordered_json keeps this order; plain json sorts its keys and would put gz_sha256 ahead of the
  // padding.
  nlohmann::ordered_json manifest = {{"latest", r.version},
                                     {"notes", std::string(r.manifestPadding, 'n')},
                                     {"sha256", {{"linux-amd64", std::string(64, '0')}}},
                                     {"gz_sha256", nlohmann::json::object()}};
  // A double cannot hold 1e400, so a placeholder goes in here and is swapped in the dumped text,
  // where it takes 6 characters with its quotes.
  if (r.oddNumbers) manifest["size"] = "SIZE";
  if (r.listPlain) manifest["sha256"]["darwin-arm64"] = sha;
  if (r.listGz) manifest["gz_sha256"]["darwin-arm64"] = gzSha;

  std::string text = manifest.dump();
  if (r.oddNumbers) text.replace(text.find("\"SIZE\""), 6, "[123456789012345678901234567890,1e400]");
  const std::string base = "/api/v2/client/orvik/";
  cloud.Route(base + "version", {.body = text});
  std::vector<std::pair<std::string, std::string>> headers;
  if (!r.contentEncoding.empty()) headers.emplace_back("Content-Encoding", r.contentEncoding);
  const std::string octets = "application/octet-stream";
  cloud.Route(base + "darwin-arm64.gz", {.status = r.gzStatus,
                                         .body = r.gzStatus == 200 ? gz : "",
                                         .contentType = octets,
                                         .headers = headers,
                                         .bytesPerSecond = r.bytesPerSecond});
  cloud.Route(base + "darwin-arm64", {.status = r.plainStatus,
                                      .body = r.plainStatus == 200 ? r.binary : "",
                                      .contentType = octets,
                                      .headers = headers,
                                      .cutMidBody = r.cutPlain,
                                      .bytesPerSecond = r.bytesPerSecond});
}

}  // namespace orvik::test
