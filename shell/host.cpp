#include "host.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "application.hpp"

namespace orvik::shell {

namespace {

// The answer of one folder dialog, awaited by a worker. The dialog's callback holds a Reply; should
// the callback be dropped unanswered, the worker wakes all the same.
struct PendingChoice {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::string> answer;
  bool gone = false;
};

struct Reply {
  explicit Reply(std::shared_ptr<PendingChoice> p) : pending(std::move(p)) {}
  ~Reply() {
    std::lock_guard lock(pending->mu);
    pending->gone = true;
    pending->cv.notify_all();
  }
  void set(std::string chosen) {
    std::lock_guard lock(pending->mu);
    pending->answer = std::move(chosen);
    pending->cv.notify_all();
  }
  std::shared_ptr<PendingChoice> pending;
};

Result<std::string> chooseFolder(Application& app, Window& panel, const FolderDialog& dialog) {
  auto pending = std::make_shared<PendingChoice>();
  bool busy = false, quitting = false;
  const bool ran = RunOnUi(app, [&] {
    // Quitting has dismissed every dialog: none opens after that.
    if ((quitting = app.quitting)) return;
    if ((busy = bool(panel.dialog))) return;
    auto reply = std::make_shared<Reply>(pending);
    panel.dialog = [reply](std::string chosen) { reply->set(std::move(chosen)); };
    native::chooseFolder(*panel.native, dialog);
  });
  if (!ran || quitting) return std::unexpected(Fail("Orvik 正在退出"));
  if (busy) return std::unexpected(Fail("选择框已经打开了"));
  std::unique_lock lock(pending->mu);
  pending->cv.wait(lock, [&] { return pending->answer || pending->gone; });
  return pending->answer ? std::move(*pending->answer) : std::string();
}

}  // namespace

Host HostFor(Application& app, Window& panel) {
  return {
      .ChooseFolder = [&app, &panel](const FolderDialog& d) { return chooseFolder(app, panel, d); },
      .OpenFolder = [](const std::string& path) { return OpenFolder(path); },
      .Quit = [&app] { shell::Quit(app); },
      .Running = [&app] { return app.running.load(); },
      .Stopping = app.stopping.Token(),
      .Emit = [&panel](std::string_view name, std::string_view json) { Emit(panel, name, json); },
  };
}

}  // namespace orvik::shell
