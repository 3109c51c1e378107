// Application, threads and timers.
#include <condition_variable>
#include <mutex>

#include "gtk_shell.hpp"

namespace orvik::shell {
namespace {

struct UiJob {
  const std::function<void()>* step;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

// Calls a std::function stored behind a GLib callback, once.
gboolean runOnce(gpointer p) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
  (*fn)();
  return G_SOURCE_REMOVE;
}

}  // namespace

void runOnUi(Desktop& app, const std::function<void()>& step) {
  if (std::this_thread::get_id() == app.uiThread) return step();
  // g_main_context_invoke would run the step right here while the loop is not yet running, so queue
  // it and wait.
  UiJob job{.step = &step};
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto& j = *static_cast<UiJob*>(p);
        (*j.step)();
        std::lock_guard lock(j.mu);
        j.done = true;
        j.cv.notify_one();
        return G_SOURCE_REMOVE;
      },
      &job);
  std::unique_lock lock(job.mu);
  job.cv.wait(lock, [&] { return job.done; });
}

void spawn(std::function<void()> work) { std::thread(std::move(work)).detach(); }

Result<Desktop*> CreateApplication(const AppSettings& settings, const Bridge& service) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(Fail("cannot open the display (is DISPLAY set?)"));
  g_set_application_name(settings.Name.c_str());
  static Desktop app;
  app.settings = settings;
  app.service = &service;
  app.uiThread = std::this_thread::get_id();
  app.web = webkit_web_context_get_default();
  serveAssets(app.web);
  app.facade.Running = [] { return app.running; };
  app.facade.Terminate = [] { runOnUi(app, [] { gtk_main_quit(); }); };
  app.facade.ChooseFolder = [](Window* parent, const FolderDialog& dialog) {
    Result<std::string> chosen;
    runOnUi(app, [&] { chosen = chooseFolder(parent, dialog); });
    return chosen;
  };
  return &app;
}

Application& Service(Desktop& app) { return app.facade; }

void OnStarted(Desktop& app, std::function<void()> listener) { app.started.push_back(std::move(listener)); }

// Linux has no "reopen" event: a second launch is a second process. Kept for the shared start-up.
void OnReopened(Desktop& app, std::function<void()> listener) { app.reopened.push_back(std::move(listener)); }

void After(Desktop&, std::chrono::milliseconds delay, std::function<void()> fire) {
  auto* fn = new std::function<void()>([fire = std::move(fire)] { spawn(fire); });
  g_timeout_add(static_cast<guint>(delay.count()), runOnce, fn);
}

Result<void> Run(Desktop& app) {
  g_idle_add(runOnce, new std::function<void()>([&app] {
               app.running = true;
               for (auto& listener : app.started) spawn(listener);
             }));
  gtk_main();
  app.running = false;
  return {};
}

}  // namespace orvik::shell
