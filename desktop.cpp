#include "desktop.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/open_folder.hpp"
#include "core/paths.hpp"
#include "core/system_log.hpp"
#include "page/assets.hpp"
#include "service/app_bridge.hpp"
#include "shell/shell.hpp"

namespace orvik {

std::string_view trayIcon();  // the embedded status-bar glyph (tray_icon.png)

namespace {

using namespace std::chrono_literals;

// The one line a failed start writes: local date and time, then the error. Started from Finder, the
// program has no standard error anyone reads: the line goes to the system's log as well.
int fatal(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
  SystemLog(text);
  return 1;
}

// What the service may ask of the running desktop, with `panel` as the parent of its dialogs.
Host hostFor(shell::Application& desktop, shell::Window& panel) {
  return {
      .ChooseFolder = [&panel](
                          const std::string& title,
                          const std::string& start) { return panel.ChooseFolder({.Title = title, .Start = start}); },
      .OpenFolder = [](const std::string& path) { return OpenFolder(path); },
      .Quit = [&desktop] { desktop.Quit(); },
      .Running = [&desktop] { return desktop.Running(); },
      .HoldActivity = [&desktop](const std::string& reason) { return desktop.HoldActivity(reason); },
      .Stopping = desktop.Stopping(),
      .Emit = [&panel](std::string_view name, std::string_view json) { panel.Emit(name, json); },
  };
}

}  // namespace

int RunDesktop(const DesktopSettings& settings) {
  if (!page::FindAsset("/")) return fatal("the embedded page has no index.html");
  auto created = shell::Application::Create(settings.Shell);
  if (!created) return fatal(created.error().Text);
  shell::Application& desktop = **created;

  // The page first: its web process starts and loads it while the rest is set up, so that it has
  // drawn its view by the time the panel shows.
  shell::Window& panel = desktop.CreateWindow(settings.Panel);
  shell::TrayItem& tray = desktop.CreateTrayItem();

  // The service the page calls. The shell's workers are done with it before Run returns. What the
  // page asks first is under way meanwhile: its answer waits for it.
  App app(Paths{UserHome()}, settings.Service, hostFor(desktop, panel));
  desktop.RunOnWorker([&app] { app.PrepareStatus(); });
  page::Bridge service = BindApp(app);
  if (settings.ExtendBridge) settings.ExtendBridge(service);
  desktop.Serve(service);

  shell::Menu& menu = desktop.CreateMenu();
  menu.AddEntry("打开面板", [&tray] { tray.ShowAttached(); });
  menu.AddSeparator();
  menu.AddEntry("退出 Orvik", [&app] { app.Quit(); });
  tray.SetTemplateIcon(trayIcon());
  tray.SetTooltip("Orvik");
  tray.SetMenu(menu);
  tray.AttachWindow(panel, settings.PanelOffset);

  // About 300 ms after launch, counted from the process's own start (loading the libraries is part of
  // it), and not before the page shows its first view: the panel never shows empty.
  tray.ShowAttachedAtLaunch(std::chrono::steady_clock::now() + 300ms - shell::SinceLaunch());
  desktop.OnReopened([&tray] { tray.ShowAttached(); });
  if (settings.Made) settings.Made({desktop, panel, tray, menu});

  if (auto ran = desktop.Run(); !ran) return fatal(ran.error().Text);
  return 0;
}

}  // namespace orvik
