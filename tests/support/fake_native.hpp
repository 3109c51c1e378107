#pragma once
// A native backend without a display, for the shell core's tests: its "UI thread" is the thread
// running shell::Run, its loop a queue, and every native call is recorded in the records below for
// the tests to read (on the UI thread, through FakeDesktop::OnUi).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "application.hpp"
#include "host.hpp"

namespace orvik::shell::native {

struct App {
  shell::Application& core;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> events;  // wake-ups
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers;
  bool stopped = false;
};

struct Window {
  shell::Window& core;
  std::string start;
  bool shown = false;
  int shows = 0, centred = 0, reloads = 0;
  std::optional<Point> at;
  std::vector<std::string> scripts;
  std::optional<FolderDialog> dialog;  // the open folder dialog
};

struct Tray {
  shell::TrayItem& core;
  std::optional<IconPlace> place;  // set by a test: where the icon is
  std::string icon, tooltip;
  int menus = 0;  // times the menu popped up
};

struct Menu {
  shell::Menu& core;
  std::vector<std::string> entries;  // "---" for a separator
};

}  // namespace orvik::shell::native

namespace orvik::test {

// An application on a UI thread of its own: `build` makes its windows and items there, then the
// loop runs until the application quits (or the desktop is destroyed).
class FakeDesktop {
 public:
  explicit FakeDesktop(std::function<void(shell::Application&)> build);
  ~FakeDesktop();

  shell::Application& App() { return *app_; }
  // Runs `step` on the UI thread and waits for it: how a test plays the user and reads the records.
  void OnUi(const std::function<void()>& step);
  // Waits for Run to return; its result.
  Result<void> Ended();

 private:
  std::unique_ptr<shell::Application> app_;
  std::thread ui_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool built_ = false;
  std::optional<Result<void>> ran_;
};

}  // namespace orvik::test
