// The application: GTK's loop, waking it from other threads, timers, and the web context every
// window shares.
#include "shell/gtk/gtk_native.hpp"

namespace orvik::shell::native {
namespace {

gboolean onWake(gpointer app) {
  static_cast<App*>(app)->events.Woken();
  return G_SOURCE_REMOVE;
}

gboolean onLaunched(gpointer app) {
  static_cast<App*>(app)->events.Launched();
  return G_SOURCE_REMOVE;
}

struct Timer {
  App& app;
  std::function<void()> fire;
  guint id = 0;
};

}  // namespace

void destroy(App* app) {
  // Timers that never fired: removing them frees their closures.
  for (guint id : std::set<guint>(app->timers)) g_source_remove(id);
  while (g_idle_remove_by_data(app)) {  // wake-ups queued after the loop ended
  }
  delete app;
}

Result<Ptr<App>> createApp(const AppSettings& settings, AppEvents events) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(Fail("连不上桌面显示（DISPLAY 设置了吗？）"));
  Ptr<App> app(new App{.events = std::move(events), .startStep = settings.StartStep});
  reached(*app, "toolkit up");
  g_set_application_name(settings.Name.c_str());
  // Nothing of the page is kept on disk: the program keeps no settings of its own.
  app->web = GRef<WebKitWebContext>(webkit_web_context_new_ephemeral());
  webkit_web_context_set_cache_model(app->web.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);  // one page, no history
  servePage(*app);
  reached(*app, "web context made");
  return app;
}

void destroy(Activity* a) { delete a; }

Ptr<Activity> beginActivity(App&, const std::string&) { return nullptr; }

void runTask(const std::function<void()>& task) { task(); }

void run(App& app) {
  g_idle_add_full(G_PRIORITY_DEFAULT, onLaunched, &app, nullptr);
  gtk_main();
}

void stop(App&) { gtk_main_quit(); }

void wake(App& app) { g_idle_add_full(G_PRIORITY_DEFAULT, onWake, &app, nullptr); }

void after(App& app, std::chrono::milliseconds delay, std::function<void()> fire) {
  auto* timer = new Timer{app, std::move(fire)};
  timer->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer p) -> gboolean {
        auto& t = *static_cast<Timer*>(p);
        t.fire();
        return G_SOURCE_REMOVE;
      },
      timer,
      [](gpointer p) {
        std::unique_ptr<Timer> t(static_cast<Timer*>(p));
        t->app.timers.erase(t->id);
      });
  app.timers.insert(timer->id);
}

}  // namespace orvik::shell::native
