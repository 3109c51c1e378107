#include "core/workspace.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/mask.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace orvik {
namespace {

constexpr size_t kProfileCap = 4u << 20;
// The tool's output kept for the member to read; what it writes past that is counted.
constexpr size_t kLogCap = 1u << 20;

}  // namespace

JoinOutcome InitWorkspace(const Session& session, const std::string& tool, const std::string& workdir,
                          const Control& control) {
  if (control.Stop.StopRequested()) return {.Err = CancelledError()};
  if (auto ok = fs::makeDirs(workdir, 0755); !ok) return {.Err = std::move(ok.error())};
  // The key goes over standard input only: never onto a command line.
  const std::string_view key = session.Key.Reveal();
  const std::string input = std::string(key) + "\n";
  auto done = run({.Path = tool,
                   .Args = {"join", session.Server, "--key-stdin", "--replace-key", "--agent",
                            session.NS + "/" + session.Agent, "--json"},
                   .Dir = workdir,
                   .Env = environmentWith("ORVIK_NO_AUTO_UPDATE", "1"),
                   .Input = input,
                   .Stop = control.Stop,
                   .OnStart = [&] { Report(control, "join"); },
                   // What follows the cut as far as a key could reach, so that one across it is masked whole.
                   .OutputCap = kLogCap + key.size() * kLongestSpelling});
  if (!done && done.error().IsCancelled()) return {.Err = std::move(done.error())};
  if (!done) return {.Err = Wrap("初始化工作目录失败：", std::move(done.error()))};
  // Bounded by the cap (and a key is at most a few MiB): no stop is needed.
  Masked masked = *maskIn(done->Output, keyMasking(key), kLogCap);
  JoinOutcome out{.Log = std::move(masked.Text)};
  if (const uint64_t dropped = done->Dropped + (done->Output.size() - masked.Used); dropped > 0) {
    if (!out.Log.empty() && !out.Log.ends_with('\n')) out.Log += '\n';
    out.Log += fmt::format("orvik 的输出超过 {} MiB，后面的 {} 字节没有留下。\n", kLogCap >> 20, dropped);
  }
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
