#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fake_tool.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "workspace.hpp"

namespace orvik::test {
namespace {

constexpr const char* kKey = "kyvk_workspace_0123456789";

class Workspace : public ::testing::Test {
 protected:
  Workspace() {
    WriteFile(tool, FakeToolScript());
    ::chmod(tool.c_str(), 0755);
    std::filesystem::create_directories(record);
  }
  std::string recorded(const std::string& what) { return ReadFile(record + "/" + what); }

  TempDir dir;
  std::string tool = dir / "bin/orvik", record = dir / "record";
  ScopedEnv recordTo{"FAKE_ORVIK_RECORD", record};
  Session session{.Server = "https://cloud.example.com", .NS = "team", .Agent = "bot", .Key = Secret(kKey)};
};

TEST_F(Workspace, JoinGetsTheKeyOnStandardInputOnly) {
  ScopedEnv preset("ORVIK_NO_AUTO_UPDATE", "0");
  const std::string work = dir / "a/b/work";
  auto out = InitWorkspace(session, tool, work);
  ASSERT_FALSE(out.Err) << out.Err->Text;
  EXPECT_EQ(recorded("args"), "join\nhttps://cloud.example.com\n--key-stdin\n--replace-key\n--agent\nteam/bot\n--json\n");
  EXPECT_EQ(recorded("cwd"), std::filesystem::canonical(work).string() + "\n");
  EXPECT_EQ(recorded("stdin"), std::string(kKey) + "\n");
  const std::string env = recorded("env");
  EXPECT_NE(env.find("ORVIK_NO_AUTO_UPDATE=1\n"), std::string::npos);
  EXPECT_EQ(env.find("ORVIK_NO_AUTO_UPDATE=0"), std::string::npos);
  EXPECT_NE(env.find("FAKE_ORVIK_RECORD="), std::string::npos) << "the rest of the environment is kept";
  EXPECT_EQ(out.Log, "1 out\n2 err\njoined\n") << "output and errors in the order written";
  struct stat st{};
  ASSERT_EQ(::stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(Workspace, FailuresKeepTheLogWithTheKeyMasked) {
  ScopedEnv echo("FAKE_ORVIK_ECHO_KEY", "1");
  ScopedEnv exit("FAKE_ORVIK_EXIT", "3");
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err->Text, "初始化工作目录失败：exit status 3");
  EXPECT_EQ(out.Log, "1 out\n2 err\njoined\nbad key: kyvk_…6789 (again: kyvk_…6789)\n");
  EXPECT_EQ(out.Log.find(kKey), std::string::npos);
}

TEST_F(Workspace, ToolOrFolderThatCannotBeUsed) {
  auto missing = InitWorkspace(session, dir / "nope/orvik", dir / "work");
  ASSERT_TRUE(missing.Err);
  EXPECT_EQ(missing.Err->Text, "初始化工作目录失败：start " + (dir / "nope/orvik") + ": No such file or directory");
  EXPECT_EQ(missing.Log, "");

  WriteFile(dir / "file", "x");
  auto blocked = InitWorkspace(session, tool, dir / "file/work");
  ASSERT_TRUE(blocked.Err);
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
  odd.Agent = std::string("bot\0x", 5);
  auto arg = InitWorkspace(odd, tool, dir / "work");
  ASSERT_TRUE(arg.Err);
  EXPECT_TRUE(arg.Err->Text.starts_with("初始化工作目录失败：参数里有空字符")) << arg.Err->Text;
  EXPECT_FALSE(std::filesystem::exists(record + "/args")) << "the tool never ran";
}

TEST_F(Workspace, LotsOfOutputBeforeReadingInputDoesNotHang) {
  ScopedEnv big("FAKE_ORVIK_BIG", std::to_string(6 << 20));
  auto out = InitWorkspace(session, tool, dir / "work");
  ASSERT_FALSE(out.Err) << out.Err->Text;
  EXPECT_EQ(out.Log.size(), (6u << 20) + std::string("1 out\n2 err\njoined\n").size());
  EXPECT_EQ(recorded("stdin"), std::string(kKey) + "\n");
}

TEST(EnsurePath, AppendsTheBlockOnce) {
  const std::string block = "\n# orvik-desktop: PATH\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
  struct Case {
    const char* why;
    std::optional<std::string> before;  // nullopt: no file
    std::string after;
    bool added;
  } cases[] = {
      {"no file", std::nullopt, block, true},
      {"empty file", "", block, true},
      {"no trailing newline", "export A=1", "export A=1" + block, true},
      {"mentioned in a comment", "# see ~/.local/bin later\n", "# see ~/.local/bin later\n", false},
      {"already on PATH another way", "PATH=$PATH:/x/.local/bin/y", "PATH=$PATH:/x/.local/bin/y", false},
  };
  for (const auto& c : cases) {
    TempDir home;
    if (c.before) WriteFile(home / ".zprofile", *c.before);
    auto first = EnsurePath(home.Path());
    ASSERT_TRUE(first) << c.why << ": " << first.error().Text;
    EXPECT_EQ(*first, c.added) << c.why;
    auto second = EnsurePath(home.Path());
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << c.why;
    EXPECT_EQ(ReadFile(home / ".zprofile"), c.after) << c.why;
    if (!c.before) {
      struct stat st{};
      ::stat((home / ".zprofile").c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
  }
  EXPECT_EQ(block.size(), 60u);
}

}  // namespace
}  // namespace orvik::test
