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

namespace {

using namespace orvik;
using namespace std::chrono;

void mark(std::string_view text, steady_clock::time_point at = steady_clock::now()) {
  const auto ms = duration_cast<milliseconds>(at.time_since_epoch());
  std::printf("mark: %.*s %lld\n", static_cast<int>(text.size()), text.data(), static_cast<long long>(ms.count()));
  std::fflush(stdout);
}

// A moment on the page's clock (the system's wall clock) as the same moment on the monotonic one.
steady_clock::time_point fromPageClock(double epochMs) {
  const auto ago =
      system_clock::now() -
      system_clock::time_point(duration_cast<system_clock::duration>(duration<double, std::milli>(epochMs)));
  return steady_clock::now() - duration_cast<steady_clock::duration>(ago);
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
  settings.ExtendBridge = [](page::Bridge& bridge) {
    bridge.Add("orvik.Test.Mark", [](page::Arguments args, const Sink&) -> page::Reply {
      if (args.size() != 1 && args.size() != 2)
        return std::unexpected(page::CountMismatch("orvik.Test.Mark", 1, 2, args.size()));
      auto text = page::ArgText("orvik.Test.Mark", args, 0);
      if (!text) return std::unexpected(text.error());
      double at = 0;
      if (args.size() == 2 && args[1].get(at)) return std::unexpected("orvik.Test.Mark 的第 2 个参数应为数字");
      mark(*text, args.size() == 2 ? fromPageClock(at) : steady_clock::now());
      return "{}";
    });
  };
  return RunDesktop(settings);
}
