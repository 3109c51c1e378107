#include "desktop.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app_bridge.hpp"
#include "assets.hpp"
#include "launch.hpp"
#include "shell.hpp"

namespace orvik::shell {
std::string_view trayIcon();  // the embedded status-bar glyph
}

namespace orvik {
namespace {

using namespace std::chrono_literals;

std::string userHome() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "";
}

// The one line a failed start writes: local date and time, then the error.
int fatal(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
  return 1;
}

}  // namespace

int RunDesktop(const DesktopSettings& settings) {
  if (!shell::FindAsset("/")) return fatal("the embedded page has no index.html");
  auto created = shell::Application::Create(settings.Shell);
  if (!created) return fatal(created.error().Text);
  shell::Application& desktop = **created;

  // The page first: its web process starts and loads it while the rest is set up, so that it has
  // drawn its view by the time the panel shows.
  shell::Window& panel = desktop.CreateWindow(settings.Panel);
  shell::TrayItem& tray = desktop.CreateTrayItem();

  // The service the page calls. The shell's workers are done with it before Run returns.
  App app(Paths{userHome()}, settings.Service, shell::HostFor(desktop, panel));
  shell::Bridge service = BindApp(app);
  if (settings.ExtendBridge) settings.ExtendBridge(service);
  desktop.Serve(service);

  shell::Menu& menu = desktop.CreateMenu();
  menu.AddEntry("打开面板", [&tray] { tray.ShowAttached(); });
  menu.AddSeparator();
  menu.AddEntry("退出 Orvik", [&app] { app.Quit(); });
  tray.SetTemplateIcon(shell::trayIcon());
  tray.SetTooltip("Orvik");
  tray.SetMenu(menu);
  tray.AttachWindow(panel, 6);

  // About 300 ms after launch, counted from the process's own start (loading the libraries is part of
  // it), and not before the page has loaded: the panel never shows empty.
  desktop.OnStarted([&desktop, &panel, &tray] {
    desktop.After(std::max(0ms, 300ms - shell::SinceLaunch()),
                  [&panel, &tray] { panel.WhenReady([&tray] { tray.ShowAttached(); }); });
  });
  desktop.OnReopened([&tray] { tray.ShowAttached(); });

  if (auto ran = desktop.Run(); !ran) return fatal(ran.error().Text);
  return 0;
}

}  // namespace orvik
