#include "core/workspace.hpp"

#include <cerrno>

#include "core/fs.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace orvik {
namespace {

constexpr size_t kProfileCap = 4u << 20;

}  // namespace

JoinOutcome InitWorkspace(const Session& session, const std::string& tool, const std::string& workdir,
                          const Control& control) {
  if (control.Stop.StopRequested()) return {.Err = CancelledError()};
  if (auto ok = fs::makeDirs(workdir, 0755); !ok) return {.Err = std::move(ok.error())};
  // The key goes over standard input only: never onto a command line.
  const std::string input = std::string(session.Key.Reveal()) + "\n";
  auto done = run({.Path = tool,
                   .Args = {"join", session.Server, "--key-stdin", "--replace-key", "--agent",
                            session.NS + "/" + session.Agent, "--json"},
                   .Dir = workdir,
                   .Env = environmentWith("ORVIK_NO_AUTO_UPDATE", "1"),
                   .Input = input,
                   .Stop = control.Stop,
                   .OnStart = [&] { Report(control, "join"); }});
  if (!done && done.error().IsCancelled()) return {.Err = std::move(done.error())};
  if (!done) return {.Err = Wrap("初始化工作目录失败：", std::move(done.error()))};
  JoinOutcome out{.Log = maskKeyIn(done->Output, session.Key.Reveal())};
  if (done->Stopped) out.Err = CancelledError();
  else if (!done->Succeeded()) out.Err = Fail("初始化工作目录失败：" + done->Describe());
  return out;
}

Result<bool> EnsurePath(std::string_view home, StopToken stop) {
  const std::string path = joinPath({home, ".zprofile"});
  // Under the install lock: of two setups finishing together, the second finds the first's block.
  const Paths paths{std::string(home)};
  if (auto ok = fs::makeDirs(paths.BinDir(), 0755); !ok) return std::unexpected(std::move(ok.error()));
  auto lock = fs::FolderLock::Take(paths.BinDir(), stop);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto content = fs::readFile(path, kProfileCap);
  if (!content && content.error().Errno != ENOENT) return std::unexpected(std::move(content.error()));
  if (content && content->find(".local/bin") != std::string::npos) return false;

  auto f = fs::File::Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0644);
  if (!f) return std::unexpected(std::move(f.error()));
  if (auto ok = f->RequireRegular(); !ok) return std::unexpected(std::move(ok.error()));
  static constexpr std::string_view block = "\n# orvik-desktop: PATH\nexport PATH=\"$HOME/.local/bin:$PATH\"\n";
  static_assert(block.size() == 60);
  if (auto ok = f->WriteAll(block); !ok) return std::unexpected(std::move(ok.error()));
  return true;
}

}  // namespace orvik
