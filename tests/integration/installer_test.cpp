/*
 * Runs InstallOrvik against a fake cloud: a test publishes a release, installs it into a home
 * folder, then looks at the files, their modes and the requests the cloud recorded. Successful
 * installs are judged by exact content, refused ones by the error text and by an earlier tool that
 * must still be in place. Case tables share one home and one cloud, so each round first resets
 * what its assertions read: the routes, the recorded requests or the old tool. The last test calls
 * writeExecutable directly and needs no release.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/installer.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"

namespace orvik::test {
namespace {

// The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
// type. A failed stat gives 0, so a missing file fails a comparison with a mode such as 0755
// instead of stopping the test.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Installer : public CloudTest {
 protected:
  std::string orvik() { return home / ".local/bin/orvik"; }
  std::string defaultServer() { return home / ".config/kyv/default-server"; }
  // Keeps the last path segment of each recorded request, in order:
  // "/api/v2/client/orvik/darwin-arm64.gz" becomes "darwin-arm64.gz". Without a slash, npos + 1
  // wraps to 0 and the whole path is kept.
  std::vector<std::string> downloads() {
    std::vector<std::string> names;
    for (const auto& r : cloud.Requests()) names.push_back(r.path.substr(r.path.rfind('/') + 1));
    return names;
  }
  // Nothing but the earlier tool in the bin folder.
  void expectUntouched(const std::string& why) {
    // The caller must have written "old tool" beforehand, and no install may have succeeded in
    // this home yet, or default-server would exist. Comparing the whole listing also catches a
    // temporary file left beside the tool.
    EXPECT_EQ(ReadFile(orvik()), "old tool") << why;
    EXPECT_EQ(FilesIn(home / ".local/bin"), std::vector<std::string>{"orvik"}) << why;
    EXPECT_FALSE(std::filesystem::exists(defaultServer())) << why;
  }
};

TEST_F(Installer, InstallsTheCompressedBuildAnonymously) {
  PublishTool(cloud, {.version = "2.0.1", .binary = std::string(200000, 'b')});
  auto v = InstallOrvik(cloud.Url(), home.Path());
  ASSERT_TRUE(v) << v.error().Text;
  EXPECT_EQ(*v, "2.0.1");
  EXPECT_EQ(ReadFile(orvik()), std::string(200000, 'b'));
  EXPECT_EQ(modeOf(orvik()), 0755u);
  EXPECT_EQ(modeOf(home / ".config/kyv"), 0700u);
  EXPECT_EQ(ReadFile(defaultServer()), cloud.Url() + "\n");
  EXPECT_EQ(modeOf(defaultServer()), 0600u);
  // The exact list shows the order, manifest first, and that a good archive makes the plain build
  // unnecessary.
  EXPECT_EQ(downloads(), (std::vector<std::string>{"version", "darwin-arm64.gz"}));
  for (const auto& r : cloud.Requests()) {
    EXPECT_FALSE(r.Has("authorization")) << r.path;
    EXPECT_EQ(r.Header("x-orvik-install"), "anonymous");
    EXPECT_EQ(r.Header("user-agent"), "orvik-desktop");
    EXPECT_FALSE(r.Has("accept-encoding")) << "builds come as served";
  }
}

// Covers releases that must install, each over the result of the round before. The two-member
// archive needs unpacking to go on after the first member ends, otherwise "second half" would be
// lost.
TEST_F(Installer, ChoosesAndChecksTheBuild) {
  struct Case {
    const char* why;
    ToolRelease release;
    std::vector<std::string> fetched;
  } cases[] = {
      {"no compressed build listed", {.listGz = false}, {"version", "darwin-arm64"}},
      {"compressed build missing: plain one", {.gzStatus = 404}, {"version", "darwin-arm64.gz", "darwin-arm64"}},
      {"compressed build failing: plain one", {.gzStatus = 503}, {"version", "darwin-arm64.gz", "darwin-arm64"}},
      {"two gzip members", {.binary = "first half|second half", .twoMembers = true}, {"version", "darwin-arm64.gz"}},
      {"numbers nobody reads in the manifest", {.oddNumbers = true}, {"version", "darwin-arm64.gz"}},
      // The digests cover the bytes as served: no content coding is undone on the way.
      {"a .gz labelled Content-Encoding: gzip", {.contentEncoding = "gzip"}, {"version", "darwin-arm64.gz"}},
      {"a plain build labelled with a coding",
       {.listGz = false, .contentEncoding = "gzip"},
       {"version", "darwin-arm64"}},
  };
  for (auto& c : cases) {
    // Without this, downloads() would also list the requests of earlier rounds.
    cloud.ClearRequests();
    PublishTool(cloud, c.release);
    auto v = InstallOrvik(cloud.Url(), home.Path());
    ASSERT_TRUE(v) << c.why << ": " << v.error().Text;
    EXPECT_EQ(ReadFile(orvik()), c.release.binary) << c.why;
    EXPECT_EQ(downloads(), c.fetched) << c.why;
  }
}

// However the compressed download fails before it arrives, the plain build is fetched next, on a
// transfer handle fit for it.
TEST_F(Installer, AnArchiveThatFailsAnyWayFallsBackToThePlainBuild) {
  const std::string gz = "/api/v2/client/orvik/darwin-arm64.gz", port = std::to_string(cloud.Port());
  // Builds a 302 to any address, so that redirects the client must refuse and ones it cannot
  // finish go through the same table.
  auto to = [](std::string where) { return Reply{.status = 302, .headers = {{"Location", std::move(where)}}}; };
  struct Case {
    const char* why;
    Reply reply;
  } cases[] = {
      {"redirected to ftp", to("ftp://127.0.0.1/orvik.gz")},
      {"redirected down to http", to("http://127.0.0.1:" + port + "/orvik.gz")},
      {"redirected in a loop", to(gz)},
      {"redirected to a port nobody listens on", to("https://127.0.0.1:1/orvik.gz")},
      {"broken off in its body", {.body = std::string(4096, 'g'), .cutMidBody = true}},
      {"stalled past the time limit", {.body = "late", .delay = std::chrono::seconds(5)}},
  };
  for (const auto& c : cases) {
    cloud.ClearRequests();
    // The case's own text is in the binary, so a tool left by the previous round cannot pass for
    // this one's.
    const std::string binary = std::string("plain build after: ") + c.why;
    PublishTool(cloud, {.binary = binary});
    // Must come after PublishTool, which sets up the release's routes; this one then replaces the
    // archive's reply.
    cloud.Route(gz, c.reply);
    // The limit of 2 s is shorter than the stalled reply's 5 s delay, so that case ends by timeout
    // and still leaves the plain build its turn.
    auto v = InstallOrvik(cloud.Url(), home.Path(), {}, {.Timeout = std::chrono::seconds(2)});
    EXPECT_TRUE(v) << c.why << ": " << v.error().Text;
    EXPECT_EQ(ReadFile(orvik()), binary) << c.why;
    // Only the last download is compared, because a redirect may add requests of its own; the
    // loop, for one, asks for the archive repeatedly.
    EXPECT_EQ(downloads().back(), "darwin-arm64") << c.why;
  }

  // When the plain build stalls too, the failure says so in the user's words.
  struct Stall {
    const char* why;
    Reply reply;
  } stalls[] = {
      {"before its head", {.body = "late", .delay = std::chrono::seconds(5)}},
      {"in the middle of its body", {.body = std::string(4096, 'b'), .trickle = std::chrono::milliseconds(100)}},
  };
  // Both builds stall here, so there is nothing left to fall back to. The second case sends its
  // head and then trickles the body, so the limit has to cover the whole transfer and not just the
  // wait for an answer.
  for (const auto& c : stalls) {
    WriteFile(orvik(), "old tool");
    PublishTool(cloud, {});
    cloud.Route(gz, {.body = "late", .delay = std::chrono::seconds(5)});
    cloud.Route("/api/v2/client/orvik/darwin-arm64", c.reply);
    auto v = InstallOrvik(cloud.Url(), home.Path(), {}, {.Timeout = std::chrono::seconds(1)});
    ASSERT_FALSE(v) << c.why;
    EXPECT_TRUE(v.error().Text.starts_with("下载失败：超过时限还没有完成（")) << c.why << ": " << v.error().Text;
    EXPECT_EQ(v.error().Net, NetFailure::TimedOut) << c.why;
    // A timeout must leave the earlier tool as it was, since the new bytes were never complete.
    EXPECT_EQ(ReadFile(orvik()), "old tool") << c.why;
  }
}

// An archive that arrives with the wrong digest ends the install, unlike one that could not be
// fetched, which leads on to the plain build. The "解压失败" cases show the order of the checks: their
// archives pass the digest and fail only while being unpacked. The manifest's padding alone fills
// the cap, so the JSON around it goes past and the text no longer parses.
TEST_F(Installer, RefusesAndKeepsTheEarlierTool) {
  const std::string base = cloud.Url() + "/api/v2/client/orvik/";
  struct Case {
    const char* why;
    ToolRelease release;
    std::string error;  // the message, or its beginning
  } cases[] = {
      {"wrong compressed digest: no fallback", {.wrongGzDigest = true}, "压缩包校验失败（sha256 不符），已拒绝安装"},
      // The manifest's digests are lower-case hex: the archive's is checked first when it downloads.
      {"upper-case digests, compressed", {.upperCaseDigests = true}, "压缩包校验失败（sha256 不符），已拒绝安装"},
      {"upper-case digests, plain",
       {.listGz = false, .upperCaseDigests = true},
       "orvik 校验失败（sha256 不符），已拒绝安装"},
      {"right archive, wrong executable", {.wrongPlainDigest = true}, "orvik 校验失败（sha256 不符），已拒绝安装"},
      {"wrong plain digest", {.listGz = false, .wrongPlainDigest = true}, "orvik 校验失败（sha256 不符），已拒绝安装"},
      {"platform only in gz_sha256", {.listPlain = false}, "云端没有 darwin-arm64 的 orvik"},
      {"truncated archive", {.truncateGz = true}, "解压失败："},
      {"junk after the gzip stream", {.gzTail = "junk"}, "解压失败："},
      {"a gzip bomb", {.gzBody = Gzip(std::string(kExecutableCap + 1, '\0'))}, "orvik 校验失败"},
      {"archive one byte past its cap", {.gzBody = std::string(kCompressedCap + 1, 'z')}, "压缩包校验失败"},
      {"executable one byte past its cap",
       {.binary = std::string(kExecutableCap + 1, 'x'), .listGz = false},
       "orvik 校验失败"},
      {"plain build missing", {.listGz = false, .plainStatus = 404}, "下载 " + base + "darwin-arm64 失败：HTTP 404"},
      {"plain build answers 204",
       {.gzStatus = 404, .plainStatus = 204},
       "下载 " + base + "darwin-arm64 失败：HTTP 204"},
      {"plain build broken off in its body", {.listGz = false, .cutPlain = true}, "下载失败："},
      {"manifest past its cap", {.manifestPadding = kManifestCap}, "版本信息不是合法 JSON："},
  };
  for (auto& c : cases) {
    // Written again for each case, so that a round which did damage cannot spoil the checks of the
    // next one.
    WriteFile(orvik(), "old tool");
    PublishTool(cloud, c.release);
    auto v = InstallOrvik(cloud.Url(), home.Path());
    ASSERT_FALSE(v) << c.why;
    // A prefix is enough, because some messages go on with details from the parser, the unpacker
    // or the transfer.
    EXPECT_TRUE(v.error().Text.starts_with(c.error)) << c.why << ": " << v.error().Text;
    expectUntouched(c.why);
  }

  // One old tool serves all three manifest failures that follow: a 404, a body that is not JSON
  // and a port nobody listens on. The check at the end covers them together.
  WriteFile(orvik(), "old tool");
  cloud.Route("/api/v2/client/orvik/version", {.status = 404});
  auto v = InstallOrvik(cloud.Url(), home.Path());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Text, "下载 " + base + "version 失败：HTTP 404");
  cloud.Route("/api/v2/client/orvik/version", {.body = "<html>"});
  EXPECT_TRUE(InstallOrvik(cloud.Url(), home.Path()).error().Text.starts_with("版本信息不是合法 JSON："));
  auto down = InstallOrvik("https://127.0.0.1:1", home.Path());
  EXPECT_TRUE(down.error().Text.starts_with("下载失败：")) << down.error().Text;
  expectUntouched("manifest failures");
}

TEST_F(Installer, InstallingTwiceLeavesOneToolAndTheLastServer) {
  PublishTool(cloud, {.binary = "v1"});
  ASSERT_TRUE(InstallOrvik(cloud.Url(), home.Path()));
  ::chmod(defaultServer().c_str(), 0644);  // a mode the user chose stays
  PublishTool(cloud, {.binary = "v2"});
  // The same cloud under another host name: the download works as before, but the server text to
  // be saved differs from the first.
  const std::string other = "https://localhost:" + std::to_string(cloud.Port());
  ASSERT_TRUE(InstallOrvik(other, home.Path()));
  EXPECT_EQ(ReadFile(orvik()), "v2");
  EXPECT_EQ(ReadFile(defaultServer()), other + "\n");
  // The first install creates this file with 0600; the second replaces its content yet must keep
  // the mode it finds.
  EXPECT_EQ(modeOf(defaultServer()), 0644u);
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(home / ".local/bin")) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"orvik"});
}

TEST_F(Installer, InstallsAtOnceTakeTurns) {
  // Two program instances (or two Setup calls) on one home: each answer is true, the tool is whole.
  const std::string tool(4 << 20, 't');
  // With the plain build alone, the 4 MiB tool travels uncompressed, which gives the four installs
  // time to overlap.
  PublishTool(cloud, {.binary = tool, .listGz = false});
  WriteFile(orvik(), "old tool");
  std::vector<std::thread> installs;
  std::atomic<int> installed{0};
  for (int i = 0; i < 4; ++i)
    installs.emplace_back([&] {
      auto v = InstallOrvik(cloud.Url(), home.Path());
      EXPECT_TRUE(v) << v.error().Text;
      // Reads the tool while other installs may still be replacing it. Seeing the full size each
      // time means a new tool appears in one step, not as a file that grows.
      if (v && ReadFile(orvik()).size() == tool.size()) ++installed;
    });
  // The threads hold references to locals of this test, so they must end before those are read or
  // destroyed.
  for (auto& t : installs) t.join();
  EXPECT_EQ(installed, 4);
  // Compared inside EXPECT_TRUE to keep 4 MiB of text out of a failure message.
  EXPECT_TRUE(ReadFile(orvik()) == tool);
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(home / ".local/bin")) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"orvik"});
}

TEST_F(Installer, WriteExecutableEndsWith0755) {
  const std::string target = home / "deep/new/bin/orvik";
  // A leftover at the temporary name, with mode 0600, must pass on neither its content nor its
  // mode to the target.
  WriteFile(target + ".tmp-desktop", "stale leftover");
  ::chmod((target + ".tmp-desktop").c_str(), 0600);
  // Under this umask a file created with 0755 ends up as 0700 (0755 & ~077), so the mode has to be
  // set explicitly. The umask belongs to the whole process and is put back before the first
  // assertion, which could leave the test early.
  mode_t old = ::umask(077);
  auto ok = writeExecutable(target, "fresh");
  ::umask(old);
  ASSERT_TRUE(ok) << ok.error().Text;
  EXPECT_EQ(ReadFile(target), "fresh");
  EXPECT_EQ(modeOf(target), 0755u);
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp-desktop"));

  // A link planted at the temporary name is not written through: it goes, like any leftover.
  WriteFile(home / "victim", "keep");
  std::filesystem::create_symlink(home / "victim", target + ".tmp-desktop");
  EXPECT_TRUE(writeExecutable(target, "newer"));
  EXPECT_EQ(ReadFile(home / "victim"), "keep");
  EXPECT_EQ(ReadFile(target), "newer");
  // Renaming the planted link into place would have made the target a link to the victim; it must
  // be a file of its own.
  EXPECT_FALSE(std::filesystem::is_symlink(target));
}

}  // namespace
}  // namespace orvik::test
