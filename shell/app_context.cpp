#include "shell/app_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "page/protocol.hpp"
#include "shell/waited_step.hpp"

namespace orvik::shell {

using namespace std::chrono_literals;

AppContext::AppContext(const AppSettings& settings) : settings_(settings), steps_(std::make_shared<UiSteps>(*this)) {}

Result<void> AppContext::start() {
  auto native = native::createApp(settings_, AppEvents(steps_));
  if (!native) return std::unexpected(std::move(native.error()));
  native_ = std::move(*native);
  return {};
}

AppContext::~AppContext() {
  checkUi();
  // From here on nothing the system reports reaches a record: not while the records go, not later.
  // The members go in the order they are declared in, backwards: the workers first, the native
  // application last.
  steps_->Close();
}

void AppContext::checkUi(std::source_location where) const {
  if (!settings_.CheckUiThread || std::this_thread::get_id() == uiThread_) return;
  std::fprintf(stderr, "shell: %s called off the UI thread\n", where.function_name());
  std::abort();
}

void AppContext::checkOffUi(std::source_location where) const {
  if (!settings_.CheckUiThread || std::this_thread::get_id() != uiThread_) return;
  std::fprintf(stderr, "shell: %s called on the UI thread, which it would wait for\n", where.function_name());
  std::abort();
}

void AppContext::outsideSteps(std::function<void()> call) {
  steps_->Outside([call = std::move(call)](AppContext&) { call(); });
}

std::function<void()> AppContext::asEvent(std::function<void()> fire) const {
  return [steps = steps_, fire = std::move(fire)] { steps->Raise([fire](AppContext&) { fire(); }); };
}

void AppContext::after(std::chrono::milliseconds delay, std::function<void()> fire) {
  checkUi();
  native::after(*native_, delay, asEvent(std::move(fire)));
}

void AppContext::atLaunch(std::function<void()> step) {
  checkUi();
  atLaunch_.push_back(std::move(step));
}

Window& AppContext::createWindow(const WindowSettings& settings) {
  return step([&]() -> Window& {
    Window& w = *windows_.emplace_back(new Window(*this, settings));
    const std::string start = std::string(page::kPageScheme) + "://" + std::string(page::kPageHost) + settings.StartUrl;
    w.native_ = native::createWindow(*native_, settings, start, WindowEvents(steps_, windows_.size() - 1));
    if (!settings.Hidden) w.Show();
    return w;
  });
}

TrayItem& AppContext::createTrayItem() {
  return step([&]() -> TrayItem& {
    TrayItem& item = *trays_.emplace_back(new TrayItem(*this));
    item.native_ = native::createTray(*native_, TrayEvents(steps_, trays_.size() - 1));
    return item;
  });
}

Menu& AppContext::createMenu() {
  return step([&]() -> Menu& {
    Menu& menu = *menus_.emplace_back(new Menu(*this));
    menu.native_ = native::createMenu(*native_, MenuEvents(steps_, menus_.size() - 1));
    return menu;
  });
}

void AppContext::serve(const page::Bridge& service) {
  checkUi();
  bridge_ = &service;
}

void AppContext::onReopened(std::function<void()> listener) {
  checkUi();
  reopened_.push_back(std::move(listener));
}

bool AppContext::post(std::function<void()> step) {
  bool wake = false;
  {
    std::lock_guard lock(ui_.mu);
    if (!ui_.open) {
      ui_.refused.push_back(std::move(step));
      return false;
    }
    ui_.steps.push_back(std::move(step));
    wake = !std::exchange(ui_.woken, true);
  }
  if (wake) native::wake(*native_);
  return true;
}

void AppContext::woken() {
  std::deque<std::function<void()>> steps;
  {
    std::lock_guard lock(ui_.mu);
    steps.swap(ui_.steps);
    ui_.woken = false;
  }
  for (auto& s : steps) step(s);
}

bool AppContext::runOnUi(const std::function<void()>& s) {
  if (std::this_thread::get_id() == uiThread_) {
    step(s);
    return true;
  }
  // Should the loop end first, the step is destroyed unrun, on the UI thread, and the wait ends too.
  WaitedStep waited(s);
  if (!post(waited.Take())) return false;
  return waited.Wait();
}

std::shared_ptr<void> AppContext::holdActivity(const std::string& reason) {
  auto activity = std::make_shared<native::Ptr<native::Activity>>();
  if (!runOnUi([&] { *activity = native::beginActivity(*native_, reason); })) return nullptr;
  // Ended on the UI thread as well: once the loop has ended the step is kept, and destroyed there.
  struct Hold {
    AppContext& ctx;
    std::shared_ptr<native::Ptr<native::Activity>> activity;
    ~Hold() {
      ctx.post([activity = std::move(activity)] {});
    }
  };
  return std::make_shared<Hold>(*this, std::move(activity));
}

void AppContext::launched() {
  running_ = !quitting_;
  for (auto& s : std::exchange(atLaunch_, {})) s();
}

void AppContext::reopened() {
  for (auto& listener : reopened_) workers_.Submit(listener);
}

// Work still running when quitting has waited long enough: every write was asked to stop, and what
// still runs only reads. The process ends here, without destroying anything it uses (which the
// system's own way of ending a process would do).
void AppContext::endIfBusy(std::chrono::milliseconds wait) {
  if (!workers_.WaitIdle(wait)) std::_Exit(0);
}

// Ends the loop once, whichever comes first: the last task, or the end of the grace period.
void AppContext::stopLoop() {
  if (std::exchange(loopStopped_, true)) return;
  if (graceSpent_) endIfBusy(0ms);
  native::stop(*native_);
}

void AppContext::quit() {
  if (quitting_.exchange(true)) return;
  running_ = false;
  stopping_.RequestStop();
  workers_.Close();
  post([this] {
    for (auto& w : windows_) w->dismissDialog();
    after(settings_.QuitGrace, [this] {
      graceSpent_ = true;
      stopLoop();
    });
    workers_.WhenIdle([this] { post([this] { stopLoop(); }); });
  });
}

Result<void> AppContext::run() {
  checkUi();
  if (!bridge_) return std::unexpected(Fail("the page's service is not bound"));
  native::run(*native_);
  // However the loop ended, the application is now quitting.
  quitting_ = true;
  running_ = false;
  stopping_.RequestStop();
  workers_.Close();
  std::deque<std::function<void()>> unrun;
  {
    std::lock_guard lock(ui_.mu);
    ui_.open = false;
    unrun.swap(ui_.steps);
  }
  unrun.clear();                                   // here, on the UI thread: their waiters learn the steps will not run
  for (auto& w : windows_) w->dialogAnswered("");  // a dialog still awaited counts as cancelled
  endIfBusy(graceSpent_ ? 0ms : settings_.QuitGrace);
  // Calls the page will never get an answer to are told so, and steps that came too late go, here on
  // the UI thread.
  for (auto& w : windows_) w->dropCalls();
  std::lock_guard lock(ui_.mu);
  ui_.refused.clear();
  return {};
}

}  // namespace orvik::shell
