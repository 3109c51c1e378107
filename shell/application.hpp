#pragma once
// The shell's application record and its rules: the UI thread and the steps queued for it, the
// worker pool, launch and reopen listeners, timers, and quitting. Platform-neutral: the native
// calls are in native.hpp, made by one backend.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "error.hpp"
#include "stop.hpp"
#include "menu.hpp"
#include "native.hpp"
#include "tray.hpp"
#include "window.hpp"
#include "worker_pool.hpp"

namespace orvik::shell {

class Bridge;

// Fixed for this program: no Dock icon or task-bar entry, not quitting when the last window closes,
// no single-instance lock.
struct AppSettings {
  std::string Name;
};

struct Application {
  explicit Application(AppSettings s) : settings(std::move(s)) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const AppSettings settings;
  const std::thread::id uiThread = std::this_thread::get_id();
  const Bridge* bridge = nullptr;   // set before Run
  std::atomic<bool> running{false};  // from launch until quitting begins
  std::atomic<bool> quitting{false};
  StopSource stopping;        // requested when quitting begins
  std::chrono::milliseconds quitGrace{5000};  // how long running work may take to end at quit
  std::vector<std::function<void()>> started, reopened;

  native::Ptr<native::App> native;  // destroyed last: the records below may hold native objects

  // Steps queued for the UI thread; closed when the loop has ended.
  struct UiQueue {
    std::mutex mu;
    std::deque<std::function<void()>> steps, refused;  // refused: destroyed on the UI thread, at the end
    bool open = true, woken = false;
    bool stopped = false, graceSpent = false;  // UI thread only
  } ui;

  std::list<Window> windows;
  std::list<TrayItem> trays;
  std::list<Menu> menus;
  WorkerPool workers;  // destroyed first: no task outlives what it uses
};

// Fails when there is no desktop to run on (no display). The calling thread is the UI thread.
Result<std::unique_ptr<Application>> CreateApplication(const AppSettings& settings);
// The service whose methods the page calls. Set once, before Run.
void Serve(Application& app, const Bridge& service);

// Listeners run on a worker after the event.
void OnStarted(Application& app, std::function<void()> listener);
void OnReopened(Application& app, std::function<void()> listener);
// A one-shot timer; `fire` runs on a worker. From any thread.
void After(Application& app, std::chrono::milliseconds delay, std::function<void()> fire);

// Runs the loop until Quit, then ends: no page call starts any more, running ones are asked to stop
// (the stopping token) and waited for, at most quitGrace; only then does Run return. Should work
// still run after that, the process ends here without destroying anything a worker could use.
Result<void> Run(Application& app);
// From any thread, a worker included: begins quitting and returns.
void Quit(Application& app);

// Runs `step` on the UI thread and waits for it (at once when called there). False when it could
// not run because the loop has ended.
bool RunOnUi(Application& app, const std::function<void()>& step);
// Queues `step` for the UI thread without waiting. False when the loop has ended: the step is then
// kept and destroyed on the UI thread once Run ends, never on the caller's thread.
bool Post(Application& app, std::function<void()> step);

// Reported by the backend, on the UI thread.
void Launched(Application& app);
void Reopened(Application& app);
void Woken(Application& app);  // runs the queued steps

}  // namespace orvik::shell
