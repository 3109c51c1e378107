#pragma once
// The shell's application: the UI thread and the steps queued for it, the worker pool, launch and
// reopen listeners, timers, quitting, and the windows, status-bar items and menus it owns.
// Platform-neutral: the native calls are in native.hpp, made by one backend.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <thread>
#include <vector>

#include "error.hpp"
#include "ui_steps.hpp"
#include "menu.hpp"
#include "native.hpp"
#include "settings.hpp"
#include "stop.hpp"
#include "tray.hpp"
#include "window.hpp"
#include "worker_pool.hpp"

namespace orvik::shell {

class Bridge;

class Application {
 public:
  // Fails when there is no desktop to run on (no display). The calling thread becomes the UI thread.
  static Result<std::unique_ptr<Application>> Create(const AppSettings& settings);
  // On the UI thread, once Run has returned (or without Run).
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // UI thread, before Run.
  // The window, hidden unless its settings say otherwise, already loading its page.
  Window& CreateWindow(const WindowSettings& settings);
  TrayItem& CreateTrayItem();
  Menu& CreateMenu();
  // The service whose methods the page calls.
  void Serve(const Bridge& service);
  // Listeners run on a worker after the event.
  void OnStarted(std::function<void()> listener);
  void OnReopened(std::function<void()> listener);

  // UI thread. Runs the loop until Quit, then ends: no page call starts any more, running ones are
  // asked to stop (the Stopping token) and waited for, at most the quit grace; only then does Run
  // return. Should work still run after that, the process ends here without destroying anything a
  // worker could use.
  Result<void> Run();

  // From any thread, a worker included.
  void Quit();  // begins quitting and returns
  // A one-shot timer; `fire` runs on a worker.
  void After(std::chrono::milliseconds delay, std::function<void()> fire);
  // Runs `step` on the UI thread and waits for it (at once when called there). False when it could
  // not run because the loop has ended.
  bool RunOnUi(const std::function<void()>& step);
  // Queues `step` for the UI thread without waiting. False when the loop has ended: the step is then
  // kept and destroyed on the UI thread once Run ends, never on the caller's thread.
  bool Post(std::function<void()> step);
  // While the returned hold lives, the system treats the program as busy with work the member asked
  // for (a Mac neither naps it nor idles into sleep). Begun and ended on the UI thread; none once the
  // loop has ended. A hold is released before the application goes.
  std::shared_ptr<void> HoldActivity(const std::string& reason);
  bool Running() const { return running_; }  // launched and not quitting
  bool Quitting() const { return quitting_; }
  StopToken Stopping() const { return stopping_.Token(); }  // requested when quitting begins

 private:
  friend class UiSteps;
  friend class AppEvents;
  friend class WindowEvents;
  friend class TrayEvents;
  friend class MenuEvents;
  friend class Window;
  friend class TrayItem;
  friend class Menu;

  explicit Application(const AppSettings& settings);
  // Aborts when called anywhere but on the UI thread, if the settings ask for the check.
  void checkUi(std::source_location where = std::source_location::current()) const;
  template <class Step>
  decltype(auto) step(Step&& s) {
    checkUi();
    return steps_->Run(std::forward<Step>(s));
  }
  // A closure that runs `fire` as an event: safe to hand to a backend that may call it late.
  std::function<void()> asEvent(std::function<void()> fire) const;
  Window* window(size_t index) { return index < windows_.size() ? windows_[index].get() : nullptr; }
  TrayItem* tray(size_t index) { return index < trays_.size() ? trays_[index].get() : nullptr; }
  Menu* menu(size_t index) { return index < menus_.size() ? menus_[index].get() : nullptr; }
  void launched();
  void reopened();
  void woken();
  void stopLoop();
  void endIfBusy(std::chrono::milliseconds wait);

  const AppSettings settings_;
  const std::thread::id uiThread_ = std::this_thread::get_id();
  // Outlives everything below: events raised while they go find it closed.
  const std::shared_ptr<UiSteps> steps_;
  const Bridge* bridge_ = nullptr;
  std::atomic<bool> running_{false};  // from launch until quitting begins
  std::atomic<bool> quitting_{false};
  StopSource stopping_;
  std::vector<std::function<void()>> started_, reopened_;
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
