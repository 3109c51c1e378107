/*
 * Checks SHA-256 digests, streamed gzip inflation and the platform check. The gzip tests compress
 * their own input with libdeflate, push it through a GzipStream into a sink, and then look at the
 * result, the bytes the sink got and whether the cap was passed. A stream needs its Push calls in
 * input order and then Finish, which settles whether the input was complete.
 */
#include <gtest/gtest.h>

#include <libdeflate.h>

#include "core/gzip.hpp"
#include "core/handle.hpp"
#include "core/platform.hpp"
#include "core/session.hpp"
#include "core/sha256.hpp"

namespace orvik {
namespace {

// Makes one gzip member: the buffer starts at libdeflate's worst-case size and is then cut to the
// bytes really written.
std::string gzip(std::string_view data) {
  Handle<libdeflate_compressor, libdeflate_free_compressor> c(libdeflate_alloc_compressor(6));
  std::string out(libdeflate_gzip_compress_bound(c.get(), data.size()), '\0');
  out.resize(libdeflate_gzip_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
  return out;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(*sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  pieces.Update("a");
  pieces.Update("bc");
  EXPECT_EQ(*pieces.HexDigest(), *sha256Hex("abc"));
  EXPECT_FALSE(pieces.HexDigest()) << "a digest is taken once; after that an error, not an exception";
}

TEST(Gunzip, StreamsAndTheirFaults) {
  // 300000 bytes is more than one output piece of 262144, so `a` comes out in at least two.
  std::string a(300000, 'a'), b = "tail part";
  for (size_t i = 0; i < a.size(); i += 7) a[i] = static_cast<char>('0' + i % 10);
  const std::string aPiece = a.substr(0, 256 << 10);  // the inflater hands on output in pieces this size
  std::string badTrailer = gzip(a);
  // A gzip member ends with a 4-byte checksum and a 4-byte length, low byte first, so this flips
  // bits in the length's lowest byte and leaves the checksum right.
  badTrailer[badTrailer.size() - 4] ^= 0x55;  // the size field disagrees with the data
  struct Case {
    const char* why;
    std::string in;
    size_t cap;
    std::string want;  // "" with error expected below
    bool error, overCap;
  } cases[] = {
      {"one member", gzip(a), 1 << 20, a, false, false},
      {"two members back to back", gzip(a) + gzip(b), 1 << 20, a + b, false, false},
      {"ends where an output piece ends", gzip(aPiece), 1 << 20, aPiece, false, false},
      {"empty payload", gzip(""), 16, "", false, false},
      {"exactly the cap", gzip(a), a.size(), a, false, false},
      {"one byte past the cap", gzip(a), a.size() - 1, "", false, true},
      {"trailing junk", gzip(a) + "junk", 1 << 20, "", true, false},
      {"truncated", gzip(a).substr(0, 100), 1 << 20, "", true, false},
      {"not gzip", "hello world, certainly not gzip", 1 << 20, "", true, false},
      {"nothing", "", 1 << 20, "", true, false},
      {"size field disagrees", badTrailer, 1 << 20, "", true, false},
  };
  // Whole, and arriving in small pieces with member boundaries wherever they fall.
  for (size_t piece : {size_t{1} << 30, size_t{997}}) {
    // The first piece size exceeds every input, so each goes in with one Push; 997 splits the
    // longer ones at places unrelated to their structure.
    for (const auto& c : cases) {
      GzipStream stream(c.cap);
      std::string out;
      bool ok = true;
      for (size_t at = 0; ok && at < c.in.size(); at += piece)
        ok = bool(stream.Push(std::string_view(c.in).substr(at, piece), [&](std::string_view p) -> Result<void> {
          out.append(p);
          return {};
        }));
      // The empty input never enters the loop, so its error has to come from Finish. After a
      // failed Push, Finish is not called.
      ok = ok && stream.Finish();
      EXPECT_EQ(ok, !c.error && !c.overCap) << c.why << ", pieces of " << piece;
      EXPECT_EQ(stream.OverCap(), c.overCap) << c.why << ", pieces of " << piece;
      // Output is compared only on success, since a sink may already have received bytes before a
      // fault is found. EXPECT_TRUE keeps a mismatch from printing 300000 characters.
      if (ok) { EXPECT_TRUE(out == c.want) << c.why << ", pieces of " << piece; }
    }
  }
}

TEST(Gunzip, AStopEndsTheInflateBetweenPieces) {
  // 8 MiB would make 32 output pieces if nothing stopped it.
  const std::string zeros(8 << 20, '\0');
  GzipStream stream(64 << 20);
  StopSource stop;
  size_t pieces = 0;
  auto r = stream.Push(
      gzip(zeros),
      [&](std::string_view) -> Result<void> {
        ++pieces;
        // The sink still returns success, so only the stop token can end the Push.
        stop.RequestStop();
        return {};
      },
      stop.Token());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsCancelled());
  EXPECT_EQ(pieces, 1u) << "nothing inflated after the stop";
}

TEST(Gunzip, ABombStopsAtTheCap) {
  std::string bomb = gzip(std::string(64 << 20, '\0'));  // 64 MiB of zeros in about 64 KiB
  GzipStream stream(1 << 20);
  size_t produced = 0;
  auto r = stream.Push(bomb + bomb, [&](std::string_view p) -> Result<void> {
    produced += p.size();
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(stream.OverCap());
  // The cap bounds what reaches the sink, not just the final verdict: at most 1048576 bytes get
  // out before the refusal.
  EXPECT_LE(produced, 1u << 20);
}

TEST(Platform, OnlyAppleSiliconMacs) {
  EXPECT_TRUE(CheckPlatform("darwin", "arm64"));
  for (auto [os, arch] : {std::pair{"darwin", "amd64"}, {"linux", "arm64"}, {"linux", "amd64"}, {"", ""}}) {
    auto r = CheckPlatform(os, arch);
    ASSERT_FALSE(r);
    // The message repeats the names as given, so the empty pair reads “当前 /”.
    EXPECT_EQ(r.error().Text, std::string("目前只支持 Apple 芯片的 Mac（当前 ") + os + "/" + arch +
                                  "）；Intel Mac 请用终端安装：curl -fsSL " + std::string(DefaultServer()) + "/j | sh");
  }
  // constexpr makes the build fail if the target cannot be worked out at compile time.
  constexpr Target here = BuildTarget();
  EXPECT_FALSE(here.OS.empty());
  EXPECT_FALSE(here.Arch.empty());
}

}  // namespace
}  // namespace orvik
