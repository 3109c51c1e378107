#include "application.hpp"

#include <condition_variable>
#include <cstdlib>
#include <utility>

namespace orvik::shell {

Result<std::unique_ptr<Application>> CreateApplication(const AppSettings& settings) {
  auto app = std::make_unique<Application>(settings);
  auto native = native::createApp(*app);
  if (!native) return std::unexpected(std::move(native.error()));
  app->native = std::move(*native);
  return app;
}

void Serve(Application& app, const Bridge& service) { app.bridge = &service; }

void OnStarted(Application& app, std::function<void()> listener) { app.started.push_back(std::move(listener)); }
void OnReopened(Application& app, std::function<void()> listener) { app.reopened.push_back(std::move(listener)); }

void After(Application& app, std::chrono::milliseconds delay, std::function<void()> fire) {
  Post(app, [&app, delay, fire = std::move(fire)] {
    native::after(*app.native, delay, [&app, fire] { app.workers.Submit(fire); });
  });
}

bool Post(Application& app, std::function<void()> step) {
  bool wake = false;
  {
    std::lock_guard lock(app.ui.mu);
    if (!app.ui.open) {
      app.ui.refused.push_back(std::move(step));
      return false;
    }
    app.ui.steps.push_back(std::move(step));
    wake = !std::exchange(app.ui.woken, true);
  }
  if (wake) native::wake(*app.native);
  return true;
}

void Woken(Application& app) {
  std::deque<std::function<void()>> steps;
  {
    std::lock_guard lock(app.ui.mu);
    steps.swap(app.ui.steps);
    app.ui.woken = false;
  }
  for (auto& step : steps) step();
}

bool RunOnUi(Application& app, const std::function<void()>& step) {
  if (std::this_thread::get_id() == app.uiThread) {
    step();
    return true;
  }
  // Signals the caller when the step has run, or when it is destroyed unrun (the loop ended).
  struct Waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false, ran = false;
  };
  struct Job {
    Job(const std::function<void()>* s, std::shared_ptr<Waiter> w) : step(s), waiter(std::move(w)) {}
    const std::function<void()>* step;
    std::shared_ptr<Waiter> waiter;
    bool ran = false;
    ~Job() {
      std::lock_guard lock(waiter->mu);
      waiter->finished = true;
      waiter->ran = ran;
      waiter->cv.notify_all();
    }
  };
  auto waiter = std::make_shared<Waiter>();
  auto job = std::make_shared<Job>(&step, waiter);
  if (!Post(app, [job] {
        (*job->step)();
        job->ran = true;
      }))
    return false;
  job.reset();
  std::unique_lock lock(waiter->mu);
  waiter->cv.wait(lock, [&] { return waiter->finished; });
  return waiter->ran;
}

void Launched(Application& app) {
  app.running = !app.quitting;
  for (auto& listener : app.started) app.workers.Submit(listener);
}

void Reopened(Application& app) {
  for (auto& listener : app.reopened) app.workers.Submit(listener);
}

namespace {

// UI thread: ends the loop once, whichever comes first, the last task or the grace period.
void stopLoop(Application& app) {
  if (std::exchange(app.ui.stopped, true)) return;
  native::stop(*app.native);
}

}  // namespace

void Quit(Application& app) {
  if (app.quitting.exchange(true)) return;
  app.running = false;
  app.stopping.RequestStop();
  app.workers.Close();
  Post(app, [&app] {
    for (Window& w : app.windows)
      if (w.dialog) native::dismissFolderDialog(*w.native);
    native::after(*app.native, app.quitGrace, [&app] {
      app.ui.graceSpent = true;
      stopLoop(app);
    });
    app.workers.WhenIdle([&app] { Post(app, [&app] { stopLoop(app); }); });
  });
}

Result<void> Run(Application& app) {
  if (!app.bridge) return std::unexpected(Fail("the page's service is not bound"));
  native::run(*app.native);
  // However the loop ended, the application is now quitting.
  app.quitting = true;
  app.running = false;
  app.stopping.RequestStop();
  app.workers.Close();
  std::deque<std::function<void()>> unrun;
  {
    std::lock_guard lock(app.ui.mu);
    app.ui.open = false;
    unrun.swap(app.ui.steps);
  }
  unrun.clear();  // here, on the UI thread: their waiters learn the steps will not run
  for (Window& w : app.windows) FolderChosen(w, "");  // a dialog still awaited counts as cancelled
  if (!app.workers.WaitIdle(app.ui.graceSpent ? std::chrono::milliseconds(0) : app.quitGrace)) {
    // Every write was asked to stop; what still runs only reads. End without destroying what it uses.
    std::_Exit(0);
  }
  // Answers the page will never get, and steps that came too late, go here, on the UI thread.
  for (Window& w : app.windows) w.calls.clear();
  std::lock_guard lock(app.ui.mu);
  app.ui.refused.clear();
  return {};
}

}  // namespace orvik::shell
