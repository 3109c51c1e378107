// orvik-desktop: the menu-bar companion. A status-bar icon, a hidden panel window showing the
// embedded page, the panel service behind the page's calls. Takes no arguments, reads no
// configuration.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app.hpp"
#include "app_bridge.hpp"
#include "assets.hpp"
#include "shell.hpp"
#ifdef ORVIK_TEST_TARGET
#include "test_target.hpp"  // the window tests' and benchmarks' additions
#endif

namespace orvik::shell {
std::string_view trayIcon();  // the embedded status-bar glyph
}

namespace {

using namespace orvik;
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

int main() {
  AppOptions options;
  shell::WindowSettings panelSettings{.Name = "panel",
                                      .Title = "Orvik",
                                      .Width = 340,
                                      .Height = 520,
                                      .Resizable = false,
                                      .Frameless = true,
                                      .AlwaysOnTop = true,
                                      .Hidden = true,
                                      .StartUrl = "/",
                                      .Transparent = true,
                                      .HideOnFocusLost = true,
                                      .HideOnEscape = true};
#ifdef ORVIK_TEST_TARGET
  test::PrepareTarget(options, panelSettings);
#endif

  if (!shell::FindAsset("/")) return fatal("the embedded page has no index.html");
  auto created = shell::CreateApplication({.Name = "Orvik"});
  if (!created) return fatal(created.error().Text);
  shell::Application& desktop = **created;

  // The page first: its web process starts and loads it while the rest is set up, so that it has
  // drawn its view by the time the panel shows.
  shell::Window& panel = shell::CreateWindow(desktop, panelSettings);
  shell::TrayItem& tray = shell::CreateTrayItem(desktop);

  // The service the page calls. The shell's workers are done with it before Run returns.
  App app(Paths{userHome()}, options, shell::HostFor(desktop, panel));
  shell::Bridge service = BindApp(app);
#ifdef ORVIK_TEST_TARGET
  test::ExtendBridge(service);
#endif
  shell::Serve(desktop, service);

  shell::Menu& menu = shell::CreateMenu(desktop);
  shell::AddEntry(menu, "打开面板", [&tray] { shell::ShowAttached(tray); });
  shell::AddSeparator(menu);
  shell::AddEntry(menu, "退出 Orvik", [&app] { app.Quit(); });
  shell::SetTemplateIcon(tray, shell::trayIcon());
  shell::SetTooltip(tray, "Orvik");
  shell::SetMenu(tray, menu);
  shell::AttachWindow(tray, panel, 6);

  shell::OnStarted(desktop, [&desktop, &tray] { shell::After(desktop, 300ms, [&tray] { shell::ShowAttached(tray); }); });
  shell::OnReopened(desktop, [&tray] { shell::ShowAttached(tray); });

  if (auto ran = shell::Run(desktop); !ran) return fatal(ran.error().Text);
  return 0;
}
