#include "fake_native.hpp"

#include <utility>

namespace orvik::shell::native {

void destroy(App* p) { delete p; }
void destroy(Window* p) { delete p; }
void destroy(Tray* p) { delete p; }
void destroy(Menu* p) { delete p; }

Result<Ptr<App>> createApp(shell::Application& core) { return Ptr<App>(new App{.core = core}); }

void run(App& app) {
  Launched(app.core);
  std::unique_lock lock(app.mu);
  while (!app.stopped) {
    if (!app.events.empty()) {
      auto event = std::move(app.events.front());
      app.events.pop_front();
      lock.unlock();
      event();
      lock.lock();
      continue;
    }
    if (!app.timers.empty() && app.timers.begin()->first <= std::chrono::steady_clock::now()) {
      auto fire = std::move(app.timers.begin()->second);
      app.timers.erase(app.timers.begin());
      lock.unlock();
      fire();
      lock.lock();
      continue;
    }
    if (app.timers.empty()) app.cv.wait(lock);
    else app.cv.wait_until(lock, app.timers.begin()->first);
  }
}

void stop(App& app) { app.stopped = true; }  // on the UI thread, inside run()

void wake(App& app) {
  std::lock_guard lock(app.mu);
  app.events.push_back([&app] { Woken(app.core); });
  app.cv.notify_all();
}

void after(App& app, std::chrono::milliseconds delay, std::function<void()> fire) {
  std::lock_guard lock(app.mu);
  app.timers.emplace(std::chrono::steady_clock::now() + delay, std::move(fire));
  app.cv.notify_all();
}

Ptr<Window> createWindow(App&, shell::Window& core, const std::string& start) {
  return Ptr<Window>(new Window{.core = core, .start = start});
}
void show(Window& w) {
  w.shown = true;
  ++w.shows;
}
void hide(Window& w) { w.shown = false; }
void moveTo(Window& w, Point at) { w.at = at; }
void center(Window& w) { ++w.centred; }
void evaluate(Window& w, const std::string& script) { w.scripts.push_back(script); }
void reload(Window& w) { ++w.reloads; }

void chooseFolder(Window& parent, const FolderDialog& d) { parent.dialog = d; }
void dismissFolderDialog(Window& parent) {
  if (!parent.dialog) return;
  parent.dialog.reset();
  FolderChosen(parent.core, "");
}

Ptr<Tray> createTray(App&, shell::TrayItem& core) { return Ptr<Tray>(new Tray{.core = core}); }
void setIcon(Tray& t, std::string_view png) { t.icon = png; }
void setTooltip(Tray& t, const std::string& text) { t.tooltip = text; }
std::optional<IconPlace> iconPlace(Tray& t) { return t.place; }
void popUpMenu(Tray& t, Menu&) { ++t.menus; }

Ptr<Menu> createMenu(App&, shell::Menu& core) { return Ptr<Menu>(new Menu{.core = core}); }
void addEntry(Menu& m, const std::string& label, size_t) { m.entries.push_back(label); }
void addSeparator(Menu& m) { m.entries.push_back("---"); }

}  // namespace orvik::shell::native

namespace orvik::test {

FakeDesktop::FakeDesktop(std::function<void(shell::Application&)> build) {
  ui_ = std::thread([this, build = std::move(build)] {
    app_ = std::move(*shell::CreateApplication({.Name = "Test"}));
    build(*app_);
    {
      std::lock_guard lock(mu_);
      built_ = true;
    }
    cv_.notify_all();
    auto ran = shell::Run(*app_);
    std::lock_guard lock(mu_);
    ran_ = std::move(ran);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return built_; });
}

FakeDesktop::~FakeDesktop() {
  shell::Quit(*app_);
  ui_.join();
}

void FakeDesktop::OnUi(const std::function<void()>& step) {
  // Through the core's own queue: the same road every worker takes to the UI thread.
  if (!shell::RunOnUi(*app_, step)) throw std::runtime_error("the UI loop has ended");
}

Result<void> FakeDesktop::Ended() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return ran_.has_value(); });
  return *ran_;
}

}  // namespace orvik::test
