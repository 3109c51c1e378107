#pragma once
// What a running application owns: the native application, its windows, status-bar items and menus
// (found by the events a backend raises), what runs at launch and on reopening, the worker pool, the
// page's service, and the quit protocol. The shell core's own files only: Application is its public
// face, and UiThread the way onto the UI thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/stop.hpp"
#include "page/bridge.hpp"
#include "shell/menu.hpp"
#include "shell/native_handle.hpp"
#include "shell/settings.hpp"
#include "shell/tray.hpp"
#include "shell/ui_thread.hpp"
#include "shell/window.hpp"
#include "shell/worker_pool.hpp"

namespace orvik::shell {

class Registry {
 public:
  explicit Registry(const AppSettings& settings);
  // On the UI thread, once the loop has ended (or without it).
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The native side; fails when there is no desktop to run on.
  Result<void> start();
  UiThread& ui() { return ui_; }

  // UI thread, before the loop runs.
  Window& createWindow(const WindowSettings& settings);
  TrayItem& createTrayItem();
  Menu& createMenu();
  void serve(const page::Bridge& service);
  // `listener` runs on a worker each time the application is opened again.
  void onReopened(std::function<void()> listener);
  // `step` runs on the UI thread as the loop begins.
  void atLaunch(std::function<void()> step);
  // The loop, until quit; then the end of quitting (application.hpp).
  Result<void> run();

  // What the backend reports, through the event handles (UI thread).
  Window* window(size_t index) { return index < windows_.size() ? windows_[index].get() : nullptr; }
  TrayItem* tray(size_t index) { return index < trays_.size() ? trays_[index].get() : nullptr; }
  Menu* menu(size_t index) { return index < menus_.size() ? menus_[index].get() : nullptr; }
  void launched();
  void reopened();

  // From any thread.
  void quit();
  std::shared_ptr<void> holdActivity(const std::string& reason);
  bool running() const { return running_; }
  bool quitting() const { return quitting_; }
  StopToken stopping() const { return stopping_.Token(); }
  // Page calls, menu actions and listeners run here.
  WorkerPool& workers() { return workers_; }
  // The page's service: set before the loop runs, only read afterwards.
  const page::Bridge* bridge() const { return bridge_; }
  // The start has reached `step` (AppSettings::StartStep); UI thread.
  void startStep(std::string_view step) const {
    if (settings_.StartStep) settings_.StartStep(step);
  }

 private:
  void stopLoop();
  void endIfBusy(std::chrono::milliseconds wait);

  const AppSettings settings_;
  // Goes last: every native record is destroyed before it.
  native::Ptr<native::App> native_;
  UiThread ui_;
  const page::Bridge* bridge_ = nullptr;
  std::atomic<bool> running_{false};  // from launch until quitting begins
  std::atomic<bool> quitting_{false};
  StopSource stopping_;
  std::vector<std::function<void()>> atLaunch_, reopened_;
  bool loopStopped_ = false, graceSpent_ = false;  // UI thread only

  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<TrayItem>> trays_;
  std::vector<std::unique_ptr<Menu>> menus_;
  // Goes first: no task runs while anything it may use goes.
  WorkerPool workers_;
};

}  // namespace orvik::shell
