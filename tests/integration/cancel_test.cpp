// Stopping the install and `orvik join` at each phase, as the panel's cancel does: the call ends
// with "已取消安装", the tool is as it was, nothing of ours is left behind, and progress came in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "core/control.hpp"
#include "core/installer.hpp"
#include "core/stop.hpp"
#include "core/sys.hpp"
#include "core/workspace.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tests/support/fake_tool.hpp"

namespace orvik::test {
namespace {

namespace fsys = std::filesystem;

struct Seen {
  std::string phase;
  uint64_t done, total;
};

// Requests the stop through the system-call seam: right after the real rename, or after the
// first write of the new tool (while the build is being inflated into it).
struct StopAtCall {
  static inline StopSource* source = nullptr;
  static inline sys::Calls real = sys::calls();
  StopAtCall(StopSource& s, const std::string& call) {
    source = &s;
    if (call == "rename")
      sys::calls().rename = [](const char* from, const char* to) {
        int rc = real.rename(from, to);
        source->RequestStop();
        return rc;
      };
    else
      sys::calls().write = [](int fd, const void* data, size_t n) {
        ssize_t rc = real.write(fd, data, n);
        source->RequestStop();
        return rc;
      };
  }
  ~StopAtCall() { sys::calls() = real; }
};

class Cancel : public CloudTest {
 protected:
  Cancel() {
    fsys::create_directories(record);
    // The stand-in tool, padded past its last command with lines gzip cannot shrink much, so that
    // either build takes a while to arrive at a slow rate.
    tool = FakeToolScript();
    std::mt19937_64 rng(1);
    while (tool.size() < (1u << 20)) tool += fmt::format("# {:016x}{:016x}\n", rng(), rng());
  }

  std::string orvik() { return home / ".local/bin/orvik"; }

  // Install, then join, with one control, as the panel's Setup does; stops at the first report of
  // `stopAt`, or with "rename" right after the rename, "write" after the first write of the new
  // tool, or with "join" once the tool waits.
  std::optional<Error> setup(const std::string& stopAt) {
    StopSource stop;
    std::optional<StopAtCall> atCall;
    if (stopAt == "rename" || stopAt == "write") atCall.emplace(stop, stopAt);
    Control control{.Stop = stop.Token(), .OnProgress = [&](const Progress& p) {
                      seen.push_back({std::string(p.Phase), p.Done, p.Total});
                      if (p.Phase == stopAt && stopAt != "join") stop.RequestStop();
                    }};
    auto version = InstallOrvik(cloud.Url(), home.Path(), control);
    if (!version) return version.error();
    // The tool says through a FIFO when it waits (its traps set); a line "0" from us ends the wait.
    const std::string ready = record + "/ready";
    ::mkfifo(ready.c_str(), 0600);
    const int fd = ::open(ready.c_str(), O_RDWR);
    std::thread stopper([&] {
      std::string line;
      for (char ch = 0; ::read(fd, &ch, 1) == 1 && ch != '\n';) line += ch;
      if (stopAt == "join" && line != "0") stop.RequestStop();
    });
    auto joined = InitWorkspace(*session, orvik(), home / "work", control);
    (void)!::write(fd, "0\n", 2);
    stopper.join();
    ::close(fd);
    return joined.Err;
  }

  // Each phase reported in the order of an install and join, download bytes never going back.
  void expectInOrder(const std::string& why) {
    const std::vector<std::string> order = {"download", "verify", "install", "join"};
    size_t at = 0;
    uint64_t done = 0;
    for (const auto& s : seen) {
      auto it = std::ranges::find(order, s.phase);
      ASSERT_NE(it, order.end()) << why << ": " << s.phase;
      const size_t index = it - order.begin();
      EXPECT_GE(index, at) << why << ": " << s.phase << " after " << order[at];
      EXPECT_TRUE(s.phase != order[at] || s.phase == "download") << why << ": " << s.phase << " twice";
      at = index;
      if (s.phase == "download") {
        EXPECT_GE(s.done, done) << why;
        EXPECT_LE(s.done, s.total) << why;
        done = s.done;
      } else {
        EXPECT_EQ(s.done + s.total, 0u) << why << ": " << s.phase;
      }
    }
  }

  std::string tool;
  std::string record = home / "record";
  ScopedEnv recordTo{"FAKE_ORVIK_RECORD", record};
  SessionPtr session = login();
  std::vector<Seen> seen;
};

TEST_F(Cancel, AtEachPhaseTheToolStaysAsItWas) {
  struct Case {
    const char* why;
    ToolRelease release;
    std::string stopAt;
    const char* hang;  // how the tool's join behaves
    bool installed;    // the new tool is in place: the stop came after the rename
  } cases[] = {
      {"while the plain build arrives", {.listGz = false, .bytesPerSecond = 256 << 10}, "download", "", false},
      {"while the compressed build arrives", {.bytesPerSecond = 256 << 10}, "download", "", false},
      {"while the build is inflated into the new tool", {}, "write", "", false},
      {"at the check of the digests", {}, "verify", "", false},
      {"before the rename", {}, "install", "", false},
      {"right after the rename: installed, join not started", {}, "rename", "1", true},
      {"while join runs", {}, "join", "1", true},
      {"while a join that ignores SIGTERM runs", {}, "join", "stubborn", true},
  };
  for (auto& c : cases) {
    seen.clear();
    fsys::remove_all(home / ".config");
    fsys::remove_all(record);
    fsys::create_directories(record);
    WriteFile(orvik(), "old tool");
    c.release.binary = tool;
    PublishTool(cloud, c.release);
    ScopedEnv hang("FAKE_ORVIK_HANG", c.hang);

    auto err = setup(c.stopAt);
    ASSERT_TRUE(err) << c.why;
    EXPECT_EQ(err->Text, "已取消安装") << c.why;
    EXPECT_TRUE(err->IsCancelled()) << c.why;
    expectInOrder(c.why);
    EXPECT_EQ(FilesIn(home / ".local/bin"), std::vector<std::string>{"orvik"}) << c.why << ": no temporary file";
    fsys::remove(record + "/ready");
    EXPECT_FALSE(fsys::exists(home / ".zprofile")) << c.why;
    if (c.installed) {
      EXPECT_EQ(ReadFile(orvik()), tool) << c.why;
      EXPECT_EQ(ReadFile(home / ".config/kyv/default-server"), cloud.Url() + "\n") << c.why;
    } else {
      EXPECT_EQ(ReadFile(orvik()), "old tool") << c.why;
      EXPECT_FALSE(fsys::exists(home / ".config")) << c.why << ": default-server untouched";
    }
    if (c.stopAt == "join") {
      // The tool was ended: it had started, and its process is gone.
      ASSERT_TRUE(fsys::exists(record + "/pid")) << c.why;
      const pid_t pid = std::stoi(ReadFile(record + "/pid"));
      EXPECT_EQ(::kill(pid, 0), -1) << c.why;
    } else {
      EXPECT_FALSE(fsys::exists(record + "/args")) << c.why << ": join never started";
    }
  }
}

TEST_F(Cancel, ProgressOfAWholeInstallAndJoin) {
  for (bool gz : {true, false}) {
    seen.clear();
    PublishTool(cloud, {.binary = tool, .listGz = gz});
    ASSERT_FALSE(setup("none")) << gz;
    expectInOrder(gz ? "compressed" : "plain");
    ASSERT_GE(seen.size(), 4u);
    const uint64_t size = gz ? Gzip(tool).size() : tool.size();
    EXPECT_EQ(seen.front().phase, "download");
    EXPECT_EQ(seen.front().total, size) << "the build's Content-Length";
    const auto lastDownload = std::ranges::find(seen, std::string("verify"), &Seen::phase) - 1;
    EXPECT_EQ(lastDownload->done, size);
    EXPECT_EQ(seen.back().phase, "join");
  }
}

TEST_F(Cancel, AStalledRequestEndsAtOnce) {
  WriteFile(orvik(), "old tool");
  PublishTool(cloud, {.binary = tool});
  cloud.Route("/api/v2/client/orvik/version", {.body = "{}", .delay = std::chrono::seconds(60)});
  StopSource stop;
  std::thread stopper([&] {
    ASSERT_TRUE(cloud.AwaitRequest("/api/v2/client/orvik/version"));
    stop.RequestStop();
  });
  auto v = InstallOrvik(cloud.Url(), home.Path(), {.Stop = stop.Token()});
  stopper.join();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Text, "已取消安装");
  EXPECT_EQ(ReadFile(orvik()), "old tool");
}

TEST_F(Cancel, AStopBeforeTheStartChangesNothing) {
  WriteFile(orvik(), "old tool");
  PublishTool(cloud, {.binary = tool});
  StopSource stop;
  stop.RequestStop();
  auto v = InstallOrvik(cloud.Url(), home.Path(), {.Stop = stop.Token()});
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().IsCancelled());
  EXPECT_TRUE(cloud.Requests().empty());
  auto joined = InitWorkspace(*session, orvik(), home / "work", {.Stop = stop.Token()});
  ASSERT_TRUE(joined.Err);
  EXPECT_TRUE(joined.Err->IsCancelled());
  EXPECT_FALSE(fsys::exists(home / "work"));
}

}  // namespace
}  // namespace orvik::test
