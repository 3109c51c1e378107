#include "shell/window.hpp"

#include <condition_variable>
#include <mutex>

#include "page/bridge.hpp"
#include "page/page_json.hpp"
#include "page/protocol.hpp"
#include "shell/native.hpp"
#include "shell/registry.hpp"

namespace orvik::shell {

Window::Window(Registry& app, const WindowSettings& settings, native::Ptr<native::Window> native)
    : app_(app), ui_(app.ui()), settings_(settings), native_(std::move(native)) {}

bool Window::Visible() const {
  ui_.checkOn();
  return visible_;
}

void Window::Show(std::optional<Point> at) {
  ui_.step([&] {
    if (at) native::moveTo(*native_, *at);
    else if (!everShown_) native::center(*native_);
    native::show(*native_);
    visible_ = everShown_ = true;
  });
}

void Window::Hide() {
  ui_.step([&] {
    dismissDialog();
    native::hide(*native_);
    visible_ = false;
  });
}

void Window::Emit(std::string_view name, std::string_view json) {
  ui_.post([this, script = page::EventScript(name, json)] { native::evaluate(*native_, script); });
}

namespace {

// The answer of one folder dialog, awaited by a worker. The window holds a ChoiceReply while the
// dialog is open; should it be dropped unanswered, the worker wakes all the same.
struct PendingChoice {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::string> answer;
  bool gone = false;
};

struct ChoiceReply {
  explicit ChoiceReply(std::shared_ptr<PendingChoice> p) : pending(std::move(p)) {}
  ~ChoiceReply() {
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

}  // namespace

Result<std::string> Window::ChooseFolder(const FolderDialog& dialog) {
  ui_.checkOff();  // the answer comes on the UI thread
  auto pending = std::make_shared<PendingChoice>();
  bool busy = false, quitting = false;
  const bool ran = ui_.runAndWait([&] {
    // Quitting has dismissed every dialog: none opens after that.
    if ((quitting = app_.quitting())) return;
    if ((busy = bool(dialog_))) return;
    auto reply = std::make_shared<ChoiceReply>(pending);
    dialog_ = [reply](std::string chosen) { reply->set(std::move(chosen)); };
    native::chooseFolder(*native_, dialog);
  });
  if (!ran || quitting) return std::unexpected(Fail(std::string(kQuittingText)));
  if (busy) return std::unexpected(Fail("选择框已经打开了"));
  std::unique_lock lock(pending->mu);
  pending->cv.wait(lock, [&] { return pending->answer || pending->gone; });
  return pending->answer ? std::move(*pending->answer) : std::string();
}

void Window::WhenReady(std::function<void()> then) {
  ui_.step([&] {
    if (ready_) then();
    else whenReady_.push_back(std::move(then));
  });
}

// A page that never says it shows its first view is taken at its load's word, a second later.
void Window::pageLoaded() {
  using namespace std::chrono_literals;
  ui_.after(1s, [this] { pageReady("first view assumed"); });
}

void Window::pageReady(std::string_view step) {
  if (!std::exchange(ready_, true)) app_.startStep(step);
  for (auto& then : std::exchange(whenReady_, {})) then();
}

void Window::dismissDialog() {
  if (dialog_) native::dismissFolderDialog(*native_);
}

void Window::dialogAnswered(std::string path) {
  if (auto answer = std::exchange(dialog_, nullptr)) answer(std::move(path));
}

void Window::folderChosen(std::string path) {
  if (!dialog_) return;
  dialogAnswered(std::move(path));
  if (visible_ && !app_.quitting()) Show();
}

// The shell keeps its windows, and their pages, as long as it runs: closing only hides.
void Window::closeRequested() {
  if (visible_) Hide();
}

bool Window::takesEscape() const { return settings_.HideOnEscape && visible_; }

void Window::escapePressed() {
  if (takesEscape()) Hide();
}

void Window::focusGained() { focused_ = true; }

// Only a window that has the keyboard can lose it, and once.
void Window::focusLost() {
  if (!std::exchange(focused_, false)) return;
  if (settings_.HideOnFocusLost && !dialog_ && visible_) Hide();
}

// The one time the page is loaded again: what it showed is lost, but a blank panel would stay blank.
// A page whose process ends again soon after is not loaded again and again: the panel says so.
void Window::pageGone() {
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  const bool again = pageGoneAt_ && now - *pageGoneAt_ < 30s;
  pageGoneAt_ = now;
  if (again)
    native::showProblem(*native_, "面板页面接连出错，不再重新载入。请从菜单栏图标的菜单退出 Orvik，再重新打开。");
  else native::reload(*native_);
}

void Window::dropCalls() { calls_.clear(); }

void Window::answer(uint64_t call, page::Reply reply) {
  auto it = calls_.find(call);
  if (it == calls_.end()) return;
  Answer a = std::move(it->second);
  calls_.erase(it);
  a(std::move(reply));
}

void Window::messageArrived(bool fromOurPage, std::string request, Answer reply) {
  if (!fromOurPage) return reply(std::unexpected("这个页面不能调用 Orvik"));
  const page::Bridge* bridge = app_.bridge();
  // The answer stays here, on the UI thread; the worker carries only its number.
  const uint64_t call = ++lastCall_;
  calls_.emplace(call, std::move(reply));
  const bool queued = app_.workers().Submit([this, bridge, call, request = std::move(request)] {
    auto read = page::Call::Read(request);
    // The runtime module's word that the page shows its first view: the shell's own call.
    const bool ready = read && read->Name() == page::kReadyMethod;
    page::Reply response;
    if (!read) response = std::unexpected(std::move(read.error()));
    else if (ready) response = "null";
    else if (bridge) response = bridge->Handle(*read);
    else response = std::unexpected("Orvik 还没准备好");
    ui_.post([this, call, ready, response = std::move(response)]() mutable {
      if (ready) pageReady("first view ready");
      answer(call, std::move(response));
    });
  });
  if (!queued) answer(call, std::unexpected(std::string(kQuittingText)));
}

}  // namespace orvik::shell
