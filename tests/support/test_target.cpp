// orvik-desktop-test-target: the program as the window tests and the benchmarks drive it.
// `orvik-desktop-test-target --panel-size` prints the panel's size as the program sets it
// ("WIDTHxHEIGHT") and ends, for the tests that look at the panel. Otherwise, told it runs on darwin/arm64, it checks
// that the shell's entry points run on the UI thread, runs the script named by ORVIK_TEST_PAGE_SCRIPT in its page, and
// adds one method for the page: "orvik.Test.Mark"(text[, at]) prints "mark: TEXT MS" for the driver to read, MS on the
// monotonic clock: now, or the moment `at` names on the page's own clock (milliseconds since 1970, as
// performance.timeOrigin + performance.now() gives them). It prints "mark: main MS" as soon as its
// own code begins, and each step of the shell's start as it is reached ("mark: toolkit up MS", …).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop.hpp"
#include "tests/support/page_mark.hpp"

namespace {

using namespace orvik;
using namespace std::chrono;

void mark(std::string_view text, steady_clock::time_point at = steady_clock::now()) {
  const auto ms = duration_cast<milliseconds>(at.time_since_epoch());
  std::printf("mark: %.*s %lld\n", static_cast<int>(text.size()), text.data(), static_cast<long long>(ms.count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  DesktopSettings settings;
  if (argc == 2 && std::string_view(argv[1]) == "--panel-size") {
    std::printf("%dx%d\n", settings.Panel.Width, settings.Panel.Height);
    return 0;
  }
  mark("main");
  settings.Shell.CheckUiThread = true;
  settings.Shell.StartStep = [](std::string_view step) { mark(step); };
  settings.Service.Platform = {"darwin", "arm64"};
  if (const char* path = std::getenv("ORVIK_TEST_PAGE_SCRIPT")) {
    std::ostringstream script;
    script << std::ifstream(path).rdbuf();
    settings.Panel.Script = script.str();
  }
  settings.ExtendBridge = [](page::Bridge& bridge) { test::BindMark(bridge, "orvik.Test.Mark", mark); };
  return RunDesktop(settings);
}
