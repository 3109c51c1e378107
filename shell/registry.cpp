#include "shell/registry.hpp"

#include <cstdlib>
#include <utility>

#include "page/protocol.hpp"
#include "shell/native.hpp"

namespace orvik::shell {

using namespace std::chrono_literals;

Registry::Registry(const AppSettings& settings)
    : settings_(settings),
      ui_(*this, settings.CheckUiThread),
      workers_(WorkerPool::kMaxWorkers, WorkerPool::kIdleLimit, &native::runTask) {}

Result<void> Registry::start() {
  auto native = native::createApp(settings_, AppEvents(ui_.steps()));
  if (!native) return std::unexpected(std::move(native.error()));
  native_ = std::move(*native);
  ui_.attach(*native_);
  return {};
}

Registry::~Registry() {
  ui_.checkOn();
  // From here on nothing the system reports reaches a record: not while the records go, not later.
  // The members go in the order they are declared in, backwards: the workers first, the native
  // application last.
  ui_.steps()->Close();
}

void Registry::atLaunch(std::function<void()> step) {
  ui_.checkOn();
  atLaunch_.push_back(std::move(step));
}

Window& Registry::createWindow(const WindowSettings& settings) {
  return ui_.step([&]() -> Window& {
    const std::string start = std::string(page::kPageScheme) + "://" + std::string(page::kPageHost) + settings.StartUrl;
    auto native = native::createWindow(*native_, settings, start, WindowEvents(ui_.steps(), windows_.size()));
    Window& w = *windows_.emplace_back(new Window(*this, settings, std::move(native)));
    if (!settings.Hidden) w.Show();
    return w;
  });
}

TrayItem& Registry::createTrayItem() {
  return ui_.step([&]() -> TrayItem& {
    auto native = native::createTray(*native_, TrayEvents(ui_.steps(), trays_.size()));
    return *trays_.emplace_back(new TrayItem(*this, std::move(native)));
  });
}

Menu& Registry::createMenu() {
  return ui_.step([&]() -> Menu& {
    auto native = native::createMenu(*native_, MenuEvents(ui_.steps(), menus_.size()));
    return *menus_.emplace_back(new Menu(*this, std::move(native)));
  });
}

void Registry::serve(const page::Bridge& service) {
  ui_.checkOn();
  bridge_ = &service;
}

void Registry::onReopened(std::function<void()> listener) {
  ui_.checkOn();
  reopened_.push_back(std::move(listener));
}

std::shared_ptr<void> Registry::holdActivity(const std::string& reason) {
  auto activity = std::make_shared<native::Ptr<native::Activity>>();
  if (!ui_.runAndWait([&] { *activity = native::beginActivity(*native_, reason); })) return nullptr;
  // Ended on the UI thread as well: once the loop has ended the step is kept, and destroyed there.
  struct Hold {
    UiThread& ui;
    std::shared_ptr<native::Ptr<native::Activity>> activity;
    ~Hold() {
      ui.post([activity = std::move(activity)] {});
    }
  };
  return std::make_shared<Hold>(ui_, std::move(activity));
}

void Registry::launched() {
  running_ = !quitting_;
  for (auto& s : std::exchange(atLaunch_, {})) s();
}

void Registry::reopened() {
  for (auto& listener : reopened_) workers_.Submit(listener);
}

// Work still running when quitting has waited long enough: every write was asked to stop, and what
// still runs only reads. The process ends here, without destroying anything it uses (which the
// system's own way of ending a process would do).
void Registry::endIfBusy(std::chrono::milliseconds wait) {
  if (!workers_.WaitIdle(wait)) std::_Exit(0);
}

// Ends the loop once, whichever comes first: the last task, or the end of the grace period.
void Registry::stopLoop() {
  if (std::exchange(loopStopped_, true)) return;
  if (graceSpent_) endIfBusy(0ms);
  native::stop(*native_);
}

void Registry::quit() {
  if (quitting_.exchange(true)) return;
  running_ = false;
  stopping_.RequestStop();
  workers_.Close();
  ui_.post([this] {
    for (auto& w : windows_) w->dismissDialog();
    ui_.after(settings_.QuitGrace, [this] {
      graceSpent_ = true;
      stopLoop();
    });
    workers_.WhenIdle([this] { ui_.post([this] { stopLoop(); }); });
  });
}

Result<void> Registry::run() {
  ui_.checkOn();
  if (!bridge_) return std::unexpected(Fail("the page's service is not bound"));
  native::run(*native_);
  // However the loop ended, the application is now quitting.
  quitting_ = true;
  running_ = false;
  stopping_.RequestStop();
  workers_.Close();
  ui_.endLoop();
  for (auto& w : windows_) w->dialogAnswered("");  // a dialog still awaited counts as cancelled
  endIfBusy(graceSpent_ ? 0ms : settings_.QuitGrace);
  // Calls the page will never get an answer to are told so, and steps that came too late go, here on
  // the UI thread.
  for (auto& w : windows_) w->dropCalls();
  ui_.dropLate();
  return {};
}

}  // namespace orvik::shell
