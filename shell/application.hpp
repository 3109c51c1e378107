#pragma once
// The shell's application: the UI thread and the steps queued for it, the worker pool, what runs at
// launch and on reopening, quitting, and the windows, status-bar items and menus it owns.
// Platform-neutral: the native calls are in native.hpp, made by one backend.
#include <functional>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/stop.hpp"
#include "page/bridge.hpp"
#include "shell/menu.hpp"
#include "shell/settings.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace orvik::shell {

class Registry;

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
  void Serve(const page::Bridge& service);
  // `listener` runs on a worker each time the application is opened again while it runs.
  void OnReopened(std::function<void()> listener);

  // UI thread. Runs the loop until Quit, then ends: no page call starts any more, running ones are
  // asked to stop (the Stopping token) and waited for, at most the quit grace; only then does Run
  // return. Should work still run after that, the process ends here without destroying anything a
  // worker could use.
  Result<void> Run();

  // From any thread, a worker included.
  void Quit();  // begins quitting and returns
  // Runs `step` on the UI thread and waits for it (at once when called there). False when it could
  // not run because the loop has ended.
  bool RunOnUi(const std::function<void()>& step);
  // `task` runs on a worker, as page calls do, from now on: before Run too. False once quitting has
  // begun: the task is dropped.
  bool RunOnWorker(std::function<void()> task);
  // While the returned hold lives, the system treats the program as busy with work the member asked
  // for (a Mac neither naps it nor idles into sleep). Begun and ended on the UI thread; none once the
  // loop has ended. A hold is released before the application goes.
  std::shared_ptr<void> HoldActivity(const std::string& reason);
  bool Running() const;  // launched and not quitting
  bool Quitting() const;
  StopToken Stopping() const;  // requested when quitting begins

 private:
  explicit Application(std::unique_ptr<Registry> app);
  std::unique_ptr<Registry> app_;
};

}  // namespace orvik::shell
