/*
 * Runs InitWorkspace against a shell script standing in for the real tool, and EnsurePath against
 * a temporary home folder. The script writes what it was given (arguments, folder, input,
 * environment) into a record folder, and FAKE_ORVIK_* variables set by a test change how it
 * behaves. A test sets those variables, makes the call, then compares the returned Err and Log and
 * the recorded files. The EnsurePath cases work on .zprofile directly and swap entries of the
 * shared sys call table to slow or refuse an open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/workspace.hpp"
#include "tests/support/fake_tool.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/sys_fault.hpp"
#include "tests/support/temp_dir.hpp"

namespace orvik::test {
namespace {

// 25 bytes long. Its mask keeps the first five and the last four, which gives kyvk_…6789 in the
// expected logs.
constexpr const char* kKey = "kyvk_workspace_0123456789";

// Members are built in the order declared, so dir must stay first: tool and record are paths
// inside it, and recordTo exports record before a test body runs.
class Workspace : public ::testing::Test {
 protected:
  Workspace() {
    // The script has to be executable, since InitWorkspace starts it as a program; hence the chmod
    // to 0755.
    WriteFile(tool, FakeToolScript());
    ::chmod(tool.c_str(), 0755);
    std::filesystem::create_directories(record);
  }
  // Reads back one file the script left in the record folder, so it is called after InitWorkspace
  // has returned.
  std::string recorded(const std::string& what) { return ReadFile(record + "/" + what); }

  TempDir dir;
  std::string tool = dir / "bin/orvik", record = dir / "record";
  ScopedEnv recordTo{"FAKE_ORVIK_RECORD", record};
  Session session{.Server = "https://cloud.example.com", .NS = "team", .Agent = "bot", .Key = Secret(kKey)};
};

TEST_F(Workspace, JoinGetsTheKeyOnStandardInputOnly) {
  // Starts from the opposite value, so the test can tell a replaced variable from one merely added
  // beside the old.
  ScopedEnv preset("ORVIK_NO_AUTO_UPDATE", "0");
  // Neither a nor a/b exists yet, so the call must create the parents too.
  const std::string work = dir / "a/b/work";
  auto out = InitWorkspace(session, tool, work);
  ASSERT_FALSE(out.Err) << out.Err->Text;
  // One argument per line. The key must not be among them, as other processes can read a command
  // line.
  EXPECT_EQ(recorded("args"),
            "join\nhttps://cloud.example.com\n--key-stdin\n--replace-key\n--agent\nteam/bot\n--json\n");
  // The temporary folder may be reached through a link, while the script reports the resolved
  // path; canonical makes the two comparable.
  EXPECT_EQ(recorded("cwd"), std::filesystem::canonical(work).string() + "\n");
  EXPECT_EQ(recorded("stdin"), std::string(kKey) + "\n");
  const std::string env = recorded("env");
  EXPECT_NE(env.find("ORVIK_NO_AUTO_UPDATE=1\n"), std::string::npos);
  // Two entries of one name would leave it to the reader which one counts, so the old one must be
  // gone.
  EXPECT_EQ(env.find("ORVIK_NO_AUTO_UPDATE=0"), std::string::npos);
  EXPECT_NE(env.find("FAKE_ORVIK_RECORD="), std::string::npos) << "the rest of the environment is kept";
  EXPECT_EQ(out.Log, "1 out\n2 err\njoined\n") << "output and errors in the order written";
  struct stat st {};
  ASSERT_EQ(::stat(work.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(Workspace, FailuresKeepTheLogWithTheKeyMasked) {
  ScopedEnv echo("FAKE_ORVIK_ECHO_KEY", "1");
  ScopedEnv exit("FAKE_ORVIK_EXIT", "3");
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_TRUE(out.Err);
  // The exit status goes into the error text, while the tool's own words stay in Log.
  EXPECT_EQ(out.Err->Text, "初始化工作目录失败：exit status 3");
  EXPECT_EQ(out.Log, "1 out\n2 err\njoined\nbad key: kyvk_…6789 (again: kyvk_…6789)\n");
  EXPECT_EQ(out.Log.find(kKey), std::string::npos);
}

// A tool that writes without end fills no memory: the first MiB is kept, the rest counted and said
// so, and a key across the cut goes under its mask whole.
TEST_F(Workspace, TheLogKeepsOneMiBAndSaysWhatWasLeft) {
  const size_t before = (1u << 20) - 10, after = 5u << 20;  // the key's 25 bytes begin 10 before the cut
  // read -r takes the key without its newline, so printf puts exactly 25 bytes between the y and
  // the z runs.
  WriteFile(tool, "#!/bin/sh\nread -r key\nhead -c " + std::to_string(before) +
                      " /dev/zero | tr '\\0' y\nprintf '%s' \"$key\"\nhead -c " + std::to_string(after) +
                      " /dev/zero | tr '\\0' z\n");
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_FALSE(out.Err) << out.Err->Text;
  EXPECT_EQ(out.Log.find("kyvk_works"), std::string::npos) << "nothing of the key but its mask";
  // The count is exactly the 5242880 z bytes: the 15 key bytes beyond the cut belong to the mask
  // and are not counted as left out. Comparing inside EXPECT_TRUE keeps a failure from printing a
  // MiB of y; only the tail is shown.
  EXPECT_TRUE(out.Log == std::string(before, 'y') + "kyvk_…6789\norvik 的输出超过 1 MiB，后面的 " +
                             std::to_string(after) + " 字节没有留下。\n")
      << out.Log.substr(before);
}

// Run with --json, the tool may write the key escaped (/ as \/), or percent-encoded in an address.
TEST_F(Workspace, TheKeyIsMaskedHoweverTheToolWritesIt) {
  ScopedEnv echo("FAKE_ORVIK_ECHO_KEY", "json");
  // The slash can be written \/ in JSON, and slash and plus become %2F and %2B in an address, so a
  // search for the plain key would miss both forms.
  session.Key = Secret("kyvk_work/space+0123456789");
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_FALSE(out.Err) << out.Err->Text;
  EXPECT_EQ(out.Log,
            "1 out\n2 err\njoined\n"
            R"({"error":"bad key kyvk_…6789","retry":"https://cloud/?key=kyvk_…6789"})"
            "\n");
}

TEST_F(Workspace, ToolOrFolderThatCannotBeUsed) {
  auto missing = InitWorkspace(session, dir / "nope/orvik", dir / "work");
  ASSERT_TRUE(missing.Err);
  EXPECT_EQ(missing.Err->Text, "初始化工作目录失败：start " + (dir / "nope/orvik") + ": No such file or directory");
  // Nothing was started, so there is no output to keep.
  EXPECT_EQ(missing.Log, "");

  WriteFile(dir / "file", "x");
  auto blocked = InitWorkspace(session, tool, dir / "file/work");
  ASSERT_TRUE(blocked.Err);
  // The message names the part of the path that is in the way, not the whole path asked for.
  EXPECT_EQ(blocked.Err->Text, "mkdir " + (dir / "file") + ": Not a directory");

  // No folder at all (an empty home and "~/") is refused as mkdir refuses it, not run in ours.
  auto none = InitWorkspace(session, tool, "");
  ASSERT_TRUE(none.Err);
  EXPECT_EQ(none.Err->Text, "mkdir : No such file or directory");
  // A NUL would cut the path short for the system while the whole text was shown.
  auto nul = InitWorkspace(session, tool, dir / std::string("cut\0/elsewhere", 14));
  ASSERT_TRUE(nul.Err);
  EXPECT_TRUE(nul.Err->Text.starts_with("路径里有空字符，无法使用：")) << nul.Err->Text;
  EXPECT_FALSE(std::filesystem::exists(dir / "cut"));
  Session odd = session;
  // The explicit length keeps the NUL and the x; built from the bare literal, the string would end
  // at "bot".
  odd.Agent = std::string("bot\0x", 5);
  auto arg = InitWorkspace(odd, tool, dir / "work");
  ASSERT_TRUE(arg.Err);
  EXPECT_TRUE(arg.Err->Text.starts_with("初始化工作目录失败：参数里有空字符")) << arg.Err->Text;
  // The record folder is new for this test, so a missing args file speaks for all the calls above.
  EXPECT_FALSE(std::filesystem::exists(record + "/args")) << "the tool never ran";
}

// The tool gets its three streams and nothing else of ours: not the pipes and sockets the program
// holds (pooled connections among them), close-on-exec or not.
TEST_F(Workspace, TheToolInheritsOnlyItsThreeStreams) {
  int pipeFds[2], socketFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socketFds), 0);
  std::set<int> ours;
  for (int fd : {pipeFds[0], pipeFds[1], socketFds[0], socketFds[1]}) {
    // F_DUPFD returns a copy numbered 100 or higher with close-on-exec cleared, so exec alone
    // would hand it to the tool.
    ours.insert(::fcntl(fd, F_DUPFD, 100));  // well above any the listing itself opens
    ::close(fd);
  }
  ScopedEnv list("FAKE_ORVIK_FDS", "1");
  auto out = InitWorkspace(session, tool, dir / "work");
  // Closed before the assertion, which returns from the test when it fails and would leave them
  // open.
  for (int fd : ours) ::close(fd);
  ASSERT_FALSE(out.Err) << out.Err->Text;
  std::set<int> open;
  std::istringstream listed(recorded("fds"));
  for (int fd; listed >> fd;) open.insert(fd);
  for (int fd : {0, 1, 2}) EXPECT_EQ(open.erase(fd), 1u) << "standard stream " << fd;
  // Reading the list of descriptors may itself need one open, hence one is allowed.
  EXPECT_LE(open.size(), 1u) << "besides its streams only the listing's own: " << recorded("fds");
  for (int fd : ours) EXPECT_EQ(open.count(fd), 0u) << "descriptor " << fd << " reached the tool";
}

TEST_F(Workspace, LotsOfOutputBeforeReadingInputDoesNotHang) {
  // A pipe holds far less than 6 MiB, so the script blocks until its output is read. Waiting for
  // it to take its input or to end before reading would leave both sides stuck.
  ScopedEnv big("FAKE_ORVIK_BIG", std::to_string(6 << 20));
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_FALSE(out.Err) << out.Err->Text;
  // All of it read: the first MiB kept, the rest counted.
  const size_t past = (6u << 20) + std::string("1 out\n2 err\njoined\n").size() - (1u << 20);
  EXPECT_EQ(out.Log.substr(1u << 20), "\norvik 的输出超过 1 MiB，后面的 " + std::to_string(past) + " 字节没有留下。\n");
  EXPECT_EQ(recorded("stdin"), std::string(kKey) + "\n");
}

TEST_F(Workspace, JoinEndsWhenTheToolEndsThoughAHelperItLeftHoldsItsOutput) {
  ScopedEnv helper("FAKE_ORVIK_HELPER", "1");
  auto out = InitWorkspace(session, tool, dir / "work");
  const pid_t pid = std::stoi(recorded("helper"));
  // Signal 0 delivers nothing and just tells whether the process exists. The helper is then killed
  // ahead of the assertions, so a failing one leaves no process behind.
  const bool helperRuns = ::kill(pid, 0) == 0;
  ::kill(pid, SIGKILL);
  ASSERT_FALSE(out.Err) << out.Err->Text;
  EXPECT_TRUE(helperRuns) << "done while the helper still holds the output";
  EXPECT_EQ(out.Log, "1 out\n2 err\njoined\n") << "what the tool wrote before it ended";
}

// Every open for appending waits a moment, so that two appends that both found no block would
// both write one.
struct SlowAppend {
  // Static because the replacement lambda captures nothing and must still reach the original open.
  static inline sys::Calls real = sys::calls();
  SlowAppend() {
    sys::calls().open = [](const char* p, int f, mode_t m) {
      // The wait falls between a caller's look at the file and its write, which is where the
      // second caller has to be kept out.
      if (f & O_APPEND) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return real.open(p, f, m);
    };
  }
  ~SlowAppend() { sys::calls() = real; }
};

TEST(EnsurePath, AppendsTheBlockOnceAndKeepsEveryOtherByte) {
  const std::string block = "\n# orvik-desktop: PATH\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
  // The text is captured by value, since the returned maker runs long after this call has ended.
  auto holding = [](std::string text) { return [text](const TempDir& d) { WriteFile(d / ".zprofile", text); }; };
  struct Case {
    const char* why;
    std::function<void(const TempDir&)> make;
    std::optional<std::string> before;  // nullopt: no file
    // What the first call should return; a second call in the same home should return false in any
    // case.
    bool added;
    bool atOnce = false;  // two calls run together, as two setups finishing at once do
  } cases[] = {
      {"no file", [](const TempDir&) {}, std::nullopt, true},
      {"empty file", holding(""), "", true},
      {"no trailing newline", holding("alias ll='ls -l'"), "alias ll='ls -l'", true},
      {"mentioned in a comment", holding("# see ~/.local/bin later\n"), "# see ~/.local/bin later\n", false},
      {"already on PATH another way", holding("PATH=$PATH:/x/.local/bin/y"), "PATH=$PATH:/x/.local/bin/y", false},
      {"the block present", holding("x" + block), "x" + block, false},
      // Appended through the link, as shells and dotfile managers expect.
      {"a link into another folder",
       [](const TempDir& d) {
         WriteFile(d / "dotfiles/zprofile", "export A=1\n");
         std::filesystem::create_symlink(d / "dotfiles/zprofile", d / ".zprofile");
       },
       "export A=1\n", true},
      {"two at once", [](const TempDir&) {}, std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    TempDir home;
    c.make(home);
    if (c.atOnce) {
      SlowAppend slow;
      std::array<Result<bool>, 2> added;
      std::thread other([&] { added[1] = EnsurePath(home.Path()); });
      added[0] = EnsurePath(home.Path());
      // The other thread writes added[1], so it has to be finished before the results are read.
      other.join();
      ASSERT_TRUE(added[0] && added[1]) << c.why;
      // Unequal means one true and one false: neither two blocks nor none.
      EXPECT_NE(*added[0], *added[1]) << c.why << ": one of them appended";
    } else {
      for (int run = 0; run < 2; ++run) {
        auto added = EnsurePath(home.Path());
        ASSERT_TRUE(added) << c.why << ": " << added.error().Text;
        EXPECT_EQ(*added, c.added && run == 0) << c.why << " run " << run;
      }
    }
    const std::string before = c.before.value_or("");
    EXPECT_EQ(ReadFile(home / ".zprofile"), c.added ? before + block : before) << c.why;
    // Writing a new file and renaming it over .zprofile would give the right text but replace the
    // link.
    if (std::filesystem::exists(home / "dotfiles")) {
      EXPECT_TRUE(std::filesystem::is_symlink(home / ".zprofile")) << c.why << ": stays a link";
    }
    if (!c.before) {
      struct stat st {};
      ::stat((home / ".zprofile").c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0644u) << c.why;
    }
  }
  // 1 byte for the blank line, 22 for the marker line and 37 for the export line.
  EXPECT_EQ(block.size(), 60u);

  // Read-only: twice refused with the system's words, the file as it was.
  TempDir home;
  WriteFile(home / ".zprofile", "export A=1\n");
  Fault readOnly;
  Fault::readOnly = true;
  Fault::install();
  // The second run shows that a refused call leaves nothing behind that makes the next one report
  // success.
  for (int run = 0; run < 2; ++run) {
    auto added = EnsurePath(home.Path());
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().Text, "open " + (home / ".zprofile") + ": Permission denied");
  }
  EXPECT_EQ(ReadFile(home / ".zprofile"), "export A=1\n");
}

}  // namespace
}  // namespace orvik::test
