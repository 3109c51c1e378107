/*
 * Plays the native side of the shell in memory: a call such as show() changes a plain record,
 * raises the focus event it causes, then journals itself through App::called. run() drives a loop
 * over wake-ups and timers, which any thread may add under App::mu, and popUpMenu() runs the same
 * loop nested. FakeDesktop puts an application on a thread of its own and feeds test steps into
 * that loop.
 */
#include "tests/support/fake_native.hpp"

#include <stdexcept>
#include <utility>

#include "shell/waited_step.hpp"

namespace orvik::shell::native {
namespace {

// The App made last on this thread: how FakeDesktop finds the backend of the application it made.
thread_local App* madeHere = nullptr;

std::string name(std::string_view call, size_t index) { return std::string(call) + " " + std::to_string(index); }

}  // namespace

void Journal::add(std::string call) {
  std::lock_guard lock(mu);
  calls.push_back(std::move(call));
}

std::vector<std::string> Journal::read() {
  std::lock_guard lock(mu);
  return calls;
}

void App::called(const std::string& call) {
  journal->add(call);
  // No lock is held here, so the hook may read the journal or make further native calls, which
  // come back through this method.
  if (during) during(call);
}

void destroy(App* p) { delete p; }

void destroy(Window* w) {
  // The slot is nulled, not erased: the next window takes windows.size() as its index, so erasing
  // would shift the others and give an index out twice.
  w->app.windows[w->index] = nullptr;
  // Cleared before the event, so a handler that hides this window again does not raise a second
  // FocusLost.
  const bool key = std::exchange(w->key, false);
  if (key) w->events.FocusLost();  // a key window ordered out as it goes
  w->app.called(name("destroy window", w->index));
  delete w;
}

void destroy(Tray* t) {
  t->app.trays[t->index] = nullptr;
  t->app.called(name("destroy tray", t->index));
  delete t;
}

void destroy(Menu* m) {
  m->app.menus[m->index] = nullptr;
  m->app.called(name("destroy menu", m->index));
  delete m;
}

void destroy(Activity* a) {
  a->app.called("end activity");
  delete a;
}

Result<Ptr<App>> createApp(const AppSettings&, AppEvents events) {
  Ptr<App> app(new App{.events = std::move(events)});
  madeHere = app.get();
  return app;
}

namespace {

// The loop: wake-ups and timers as they come due, until `done` (read under the lock) says so.
void loop(App& app, const std::function<bool()>& done) {
  std::unique_lock lock(app.mu);
  while (!done()) {
    std::function<void()> next;
    // Wake-ups go before timers, even overdue ones: a timer fires only when the queue is empty.
    if (!app.wakeUps.empty()) {
      next = std::move(app.wakeUps.front());
      app.wakeUps.pop_front();
    } else if (!app.timers.empty() && app.timers.begin()->first <= std::chrono::steady_clock::now()) {
      next = std::move(app.timers.begin()->second);
      app.timers.erase(app.timers.begin());
    } else {
      // Both waits also end when wake() or after() notifies, so a new timer due earlier than the
      // current first one is not slept through. Going round again tests `done` and picks afresh.
      if (app.timers.empty()) app.cv.wait(lock);
      else app.cv.wait_until(lock, app.timers.begin()->first);
      continue;
    }
    // Run unlocked: the callback may call wake(), after() or popUpMenu(), which take the same
    // non-recursive mutex.
    lock.unlock();
    next();
    lock.lock();
  }
}

}  // namespace

void run(App& app) {
  app.events.Launched();
  loop(app, [&] { return app.stopped; });
  std::lock_guard lock(app.mu);
  app.wakeUps.clear();  // what came too late is not run
}

void stop(App& app) {
  app.stopped = true;  // on the UI thread, inside run()
  app.called("stop");
}

void wake(App& app) {
  std::lock_guard lock(app.mu);
  app.wakeUps.push_back([&app] { app.events.Woken(); });
  app.cv.notify_all();
}

void after(App& app, std::chrono::milliseconds delay, std::function<void()> fire) {
  std::lock_guard lock(app.mu);
  // Even a zero delay fires from the loop, not inside this call.
  app.timers.emplace(std::chrono::steady_clock::now() + delay, std::move(fire));
  app.cv.notify_all();
}

Ptr<Activity> beginActivity(App& app, const std::string& reason) {
  app.called("begin activity: " + reason);
  return Ptr<Activity>(new Activity{app});
}

void runTask(const std::function<void()>& task) { task(); }

Ptr<Window> createWindow(App& app, const WindowSettings&, const std::string& start, WindowEvents events) {
  Ptr<Window> w(new Window{.app = app, .index = app.windows.size(), .events = std::move(events), .start = start});
  app.windows.push_back(w.get());
  app.called(name("create window", w->index));
  return w;
}

void show(Window& w) {
  w.shown = true;
  ++w.shows;
  // Showing a window that is already key counts in `shows` but raises no second FocusGained.
  if (!std::exchange(w.key, true)) w.events.FocusGained();
  w.app.called(name("show window", w.index));
}

void hide(Window& w) {
  w.shown = false;
  if (std::exchange(w.key, false)) w.events.FocusLost();
  w.app.called(name("hide window", w.index));
}

void moveTo(Window& w, Point at) {
  w.at = at;
  w.app.called(name("move window", w.index));
}

void center(Window& w) {
  ++w.centred;
  w.app.called(name("center window", w.index));
}

void evaluate(Window& w, const std::string& script) {
  w.scripts.push_back(script);
  w.app.called(name("evaluate in window", w.index));
}

void reload(Window& w) {
  ++w.reloads;
  w.app.called(name("reload window", w.index));
}

void showProblem(Window& w, const std::string& text) {
  w.problem = text;
  w.app.called(name("show problem in window", w.index));
}

// The dialog takes the keyboard from its window.
void chooseFolder(Window& parent, const FolderDialog& d) {
  parent.dialog = d;
  if (std::exchange(parent.key, false)) parent.events.FocusLost();
  parent.app.called(name("open folder dialog of window", parent.index));
}

void dismissFolderDialog(Window& parent) {
  if (parent.dialog) {
    // Emptied before the event, so a handler that dismisses again finds no dialog and the answer
    // is given once.
    parent.dialog.reset();
    parent.events.FolderChosen("");
  }
  parent.app.called(name("dismiss folder dialog of window", parent.index));
}

Ptr<Tray> createTray(App& app, TrayEvents events) {
  Ptr<Tray> t(new Tray{.app = app, .index = app.trays.size(), .events = std::move(events)});
  app.trays.push_back(t.get());
  app.called(name("create tray", t->index));
  return t;
}

void setIcon(Tray& t, std::string_view png) { t.icon = png; }
void setTooltip(Tray& t, const std::string& text) { t.tooltip = text; }
std::optional<IconPlace> iconPlace(Tray& t) { return t.place; }

// Open until the test closes it: meanwhile the loop runs here, inside the call.
void popUpMenu(Tray& t, Menu& m) {
  ++t.menus;
  t.menuOpen = true;
  t.app.called(name("pop up menu", m.index));
  // The outer loop released App::mu before calling down to here, so this one can take it and serve
  // the same queues. The condition is tested first: a menu closed by `during` in the line above
  // ends without waiting.
  loop(t.app, [&] { return !t.menuOpen || t.app.stopped; });
  t.menuOpen = false;
}

Ptr<Menu> createMenu(App& app, MenuEvents events) {
  Ptr<Menu> m(new Menu{.app = app, .index = app.menus.size(), .events = std::move(events)});
  app.menus.push_back(m.get());
  app.called(name("create menu", m->index));
  return m;
}

void addEntry(Menu& m, const std::string& label, size_t) { m.entries.push_back(label); }
void addSeparator(Menu& m) { m.entries.push_back("---"); }

}  // namespace orvik::shell::native

namespace orvik::test {

FakeDesktop::FakeDesktop(std::function<void(shell::Application&)> build, shell::AppSettings settings) {
  ui_ = std::thread([this, build = std::move(build), settings] {
    app_ = std::move(*shell::Application::Create(settings));
    native_ = shell::native::madeHere;
    // A shared copy, so the journal outlives the backend and can still be read after teardown.
    journal_ = native_->journal;
    build(*app_);
    {
      std::lock_guard lock(mu_);
      // The constructor returns only after this, so `app_`, `native_` and `journal_` are set
      // before a test can reach them.
      built_ = true;
    }
    cv_.notify_all();
    auto ran = app_->Run();
    std::unique_lock lock(mu_);
    ran_ = std::move(ran);
    cv_.notify_all();
    // Kept until the desktop goes, so that a test can still ask it things; then destroyed here, on
    // the UI thread, as the program does.
    cv_.wait(lock, [this] { return release_; });
    lock.unlock();
    app_.reset();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return built_; });
}

FakeDesktop::~FakeDesktop() {
  // Still valid if Run returned long ago, since the UI thread keeps `app_` until `release_` is
  // set. Quitting comes first because that thread looks at `release_` only after Run returns.
  app_->Quit();
  {
    std::lock_guard lock(mu_);
    release_ = true;
  }
  cv_.notify_all();
  ui_.join();
}

void FakeDesktop::OnUi(const std::function<void()>& step) {
  // Through the loop, as the system's own events come: not inside a step of the core.
  shell::WaitedStep waited(step);
  {
    std::lock_guard lock(native_->mu);
    // run() clears the queue under this same lock after `stopped` is set, so no step can slip in
    // behind that clear and wait for a loop that is gone. Call this from another thread than the
    // UI one, which would otherwise wait for a step only it can run.
    if (native_->stopped) throw std::runtime_error("the UI loop has ended");
    native_->wakeUps.push_back(waited.Take());
    native_->cv.notify_all();
  }
  if (!waited.Wait()) throw std::runtime_error("the UI loop has ended");
}

Result<void> FakeDesktop::Ended() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return ran_.has_value(); });
  // Copied out, not moved, so it can be asked again.
  return *ran_;
}

}  // namespace orvik::test
