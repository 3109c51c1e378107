#pragma once
// A native backend without a display, for the shell core's tests. Its "UI thread" is the thread
// running Application::Run, its loop a queue. It records every native call, and it reports events
// the way AppKit does, from inside the native call that causes them:
// - making a window key (show) reports FocusGained, ordering a key window out (hide, destroy)
//   reports FocusLost, and so does opening a folder dialog over it;
// - dismissing a folder dialog answers it (FolderChosen "") inside the call;
// - popping up a menu runs a loop of its own inside the call, as AppKit's menu tracking does, until
//   the test closes the menu (Tray::menuOpen) or the application stops.
// A test adds its own events inside any call through App::during.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"

namespace orvik::shell::native {

// Every native call that matters to the rules, in order ("show window 0", "hide window 0",
// "destroy window 0", "stop", …), kept past the backend's own end so that a test can read what
// teardown did.
struct Journal {
  std::mutex mu;
  std::vector<std::string> calls;
  void add(std::string call);
  std::vector<std::string> read();
};

struct App {
  AppEvents events;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> wakeUps;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers;
  bool stopped = false;
  // What it has made, in order; null once destroyed. UI thread only.
  std::vector<Window*> windows;
  std::vector<Tray*> trays;
  std::vector<Menu*> menus;
  // Called inside every native call with the call's journal entry, after the call's own events: a
  // test raises more events here, as a system might. UI thread only.
  std::function<void(const std::string& call)> during;

  void called(const std::string& call);  // journals the call, then runs `during`
};

struct Window {
  App& app;
  size_t index;
  WindowEvents events;
  std::string start;
  bool shown = false, key = false;
  int shows = 0, centred = 0, reloads = 0;
  std::string problem;  // shown in place of the page
  std::optional<Point> at;
  std::vector<std::string> scripts;
  std::optional<FolderDialog> dialog;  // the open folder dialog
};

struct Tray {
  App& app;
  size_t index;
  TrayEvents events;
  std::optional<IconPlace> place;  // set by a test: where the icon is
  std::string icon, tooltip;
  int menus = 0;          // times the menu popped up
  bool menuOpen = false;  // while popUpMenu runs its loop; a test ends it by setting this false
};

struct Activity {
  App& app;
};

struct Menu {
  App& app;
  size_t index;
  MenuEvents events;
  std::vector<std::string> entries;  // "---" for a separator
};

}  // namespace orvik::shell::native

namespace orvik::test {

// An application on a UI thread of its own, checking that every UI-thread entry point runs there:
// `build` makes its windows and items there, then the loop runs until the application quits. The
// application is destroyed on that thread too, when the desktop is.
class FakeDesktop {
 public:
  explicit FakeDesktop(std::function<void(shell::Application&)> build, shell::AppSettings settings = Settings());
  ~FakeDesktop();
  static shell::AppSettings Settings() { return {.Name = "Test", .CheckUiThread = true}; }

  shell::Application& App() { return *app_; }
  // The backend's records, to read and to raise events with: on the UI thread only (OnUi).
  shell::native::App& Native() { return *native_; }
  shell::native::Window& Win(size_t i = 0) { return *native_->windows.at(i); }
  shell::native::Tray& Tray(size_t i = 0) { return *native_->trays.at(i); }
  shell::native::Menu& Menu(size_t i = 0) { return *native_->menus.at(i); }
  // Every native call so far; from any thread, before or after the application has gone.
  std::shared_ptr<shell::native::Journal> Journal() { return journal_; }

  // Runs `step` on the UI thread from the loop, as the system's events come, and waits for it: how
  // a test plays the user and the system, and reads the records.
  void OnUi(const std::function<void()>& step);
  // Waits for Run to return; its result.
  Result<void> Ended();

 private:
  std::unique_ptr<shell::Application> app_;
  shell::native::App* native_ = nullptr;
  std::shared_ptr<shell::native::Journal> journal_;
  std::thread ui_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool built_ = false, release_ = false;
  std::optional<Result<void>> ran_;
};

}  // namespace orvik::test
