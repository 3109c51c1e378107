#pragma once
// Everything an application is made of, and what its records and their events use of it: the UI
// thread and the steps run on it, the worker pool, what runs at launch and on reopening, quitting, the native
// application, the page's service, and the windows, status-bar items and menus. The shell core's
// own files only: Application is its public face.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/stop.hpp"
#include "page/bridge.hpp"
#include "shell/menu.hpp"
#include "shell/native.hpp"
#include "shell/settings.hpp"
#include "shell/tray.hpp"
#include "shell/ui_steps.hpp"
#include "shell/window.hpp"
#include "shell/worker_pool.hpp"

namespace orvik::shell {

class AppContext {
 public:
  explicit AppContext(const AppSettings& settings);
  // On the UI thread, once the loop has ended (or without it).
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The native side; fails when there is no desktop to run on.
  Result<void> start();

  // UI thread.
  // Aborts when called anywhere but on the UI thread, if the settings ask for the check.
  void checkUi(std::source_location where = std::source_location::current()) const;
  // The same for an operation that waits for the UI thread: it aborts when called there, where it
  // would wait for itself.
  void checkOffUi(std::source_location where = std::source_location::current()) const;
  template <class Step>
  decltype(auto) step(Step&& s) {
    checkUi();
    return steps_->Run(std::forward<Step>(s));
  }
  // A closure that runs `fire` as an event: safe to hand to a backend that may call it late.
  std::function<void()> asEvent(std::function<void()> fire) const;
  // A native call that may run a loop of its own until the member ends it (menu tracking): made
  // outside any step, so that what happens meanwhile is served (ui_steps.hpp).
  void outsideSteps(std::function<void()> call);
  // A one-shot timer; `fire` runs as an event on the UI thread.
  void after(std::chrono::milliseconds delay, std::function<void()> fire);
  // `step` runs on the UI thread as the loop begins to run.
  void atLaunch(std::function<void()> step);
  // The start has reached `step` (AppSettings::StartStep).
  void startStep(std::string_view step) const {
    if (settings_.StartStep) settings_.StartStep(step);
  }
  Window& createWindow(const WindowSettings& settings);
  TrayItem& createTrayItem();
  Menu& createMenu();
  void serve(const page::Bridge& service);
  void onReopened(std::function<void()> listener);
  Result<void> run();

  // What the backend reports, through the event handles (UI thread).
  Window* window(size_t index) { return index < windows_.size() ? windows_[index].get() : nullptr; }
  TrayItem* tray(size_t index) { return index < trays_.size() ? trays_[index].get() : nullptr; }
  Menu* menu(size_t index) { return index < menus_.size() ? menus_[index].get() : nullptr; }
  void launched();
  void reopened();
  void woken();

  // From any thread.
  void quit();
  // Queues `step` for the UI thread without waiting. False when the loop has ended: the step is then
  // kept and destroyed on the UI thread once run() ends, never on the caller's thread.
  bool post(std::function<void()> step);
  bool runOnUi(const std::function<void()>& step);
  std::shared_ptr<void> holdActivity(const std::string& reason);
  bool running() const { return running_; }
  bool quitting() const { return quitting_; }
  StopToken stopping() const { return stopping_.Token(); }
  // Page calls, menu actions and listeners run here.
  WorkerPool& workers() { return workers_; }
  // The native application and the page's service: set before the loop runs, only read afterwards.
  native::App& nativeApp() { return *native_; }
  const page::Bridge* bridge() const { return bridge_; }

 private:
  void stopLoop();
  void endIfBusy(std::chrono::milliseconds wait);

  const AppSettings settings_;
  const std::thread::id uiThread_ = std::this_thread::get_id();
  // Outlives everything below: events raised while they go find it closed.
  const std::shared_ptr<UiSteps> steps_;
  const page::Bridge* bridge_ = nullptr;
  std::atomic<bool> running_{false};  // from launch until quitting begins
  std::atomic<bool> quitting_{false};
  StopSource stopping_;
  std::vector<std::function<void()>> atLaunch_, reopened_;
  native::Ptr<native::App> native_;

  // Steps queued for the UI thread; closed when the loop has ended.
  struct UiQueue {
    std::mutex mu;
    std::deque<std::function<void()>> steps, refused;  // refused: destroyed on the UI thread, at the end
    bool open = true, woken = false;
  } ui_;
  bool loopStopped_ = false, graceSpent_ = false;  // UI thread only

  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<TrayItem>> trays_;
  std::vector<std::unique_ptr<Menu>> menus_;
  WorkerPool workers_;
};

}  // namespace orvik::shell
