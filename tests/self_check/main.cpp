// orvik-self-check: the program, driven through the shell's own entry points, confirming on the
// system it runs on what only that system can show (docs/mac-first-run.md names what is left to a
// person). It runs in the logged-in session with a home folder of its own, against the test cloud
// started beside it (`fake-cloud --self-check`; scripts/self-check.sh does both), and prints one line
// per fact, "pass" or "fail" and what was seen ("skip" where this system has no such thing), then
// "N passed, M failed". Its exit status is 0 only when every fact holds.
//   orvik-self-check --cloud URL --key KEY [--ca FILE] [--screenshot FILE]
// --ca trusts the cloud's CA through SSL_CERT_FILE; without it the system must trust the cloud (on a
// Mac: its CA in the Keychain). --screenshot: a picture of the screen once the panel shows at launch,
// where the system lets a program take one.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/platform.hpp"
#include "desktop.hpp"
#include "shell/launch.hpp"
#include "tests/self_check/driver.hpp"

namespace orvik::check {
std::string_view pageScript();  // page.js, embedded
}  // namespace orvik::check

int main(int argc, char** argv) {
  using namespace orvik;
  check::PageLink page;
  page.Mark("main");
  check::CheckOptions options{.Launched = check::Clock::now() - shell::SinceLaunch()};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--cloud") options.Cloud = argv[i + 1];
    else if (arg == "--key") options.Key = argv[i + 1];
    else if (arg == "--ca") options.CaFile = argv[i + 1];
    else if (arg == "--screenshot") options.Screenshot = argv[i + 1];
  }
  if (options.Cloud.empty() || options.Key.empty() || argc % 2 == 0) {
    fmt::print(stderr, "usage: orvik-self-check --cloud URL --key KEY [--ca FILE] [--screenshot FILE]\n");
    return 2;
  }
  // A home folder of its own: what the program installs and writes stays there, and goes at the end.
  std::string home = (std::filesystem::temp_directory_path() / "orvik-self-check-XXXXXX").string();
  if (!mkdtemp(home.data())) {
    fmt::print(stderr, "orvik-self-check: no home folder could be made in {}\n", home);
    return 2;
  }
  options.Home = std::filesystem::canonical(home).string();
  setenv("HOME", options.Home.c_str(), 1);
  if (!options.CaFile.empty()) setenv("SSL_CERT_FILE", options.CaFile.c_str(), 1);

  DesktopSettings settings;
  // The program's own bound; the check waits longer, so that a quit past it is reported, not cut short.
  options.QuitBound = settings.Shell.QuitGrace;
  options.PanelOffset = settings.PanelOffset;
  settings.Shell.QuitGrace += std::chrono::seconds(10);
  settings.Shell.CheckUiThread = true;
  settings.Shell.StartStep = [&page](std::string_view step) { page.Mark(std::string(step)); };
  // Elsewhere than on a Mac, the service is told it runs on one, as the window tests' build is.
  if (BuildTarget().OS != "darwin") settings.Service.Platform = {"darwin", "arm64"};
  settings.Panel.Script = std::string(check::pageScript());
  settings.ExtendBridge = [&page](page::Bridge& bridge) { page.Bind(bridge); };

  check::Report report;
  int status = 0;
  {
    check::Driver driver(options, report, page);
    settings.Made = [&driver](const DesktopParts& parts) { driver.Start(parts); };
    status = RunDesktop(settings);
    driver.Ended(status);
  }
  const int failed = report.Close();
  std::error_code ignored;
  std::filesystem::remove_all(options.Home, ignored);
  return failed == 0 && status == 0 ? 0 : 1;
}
