// orvik-desktop-test-target: the program as the window tests and the benchmarks drive it. Told it
// runs on darwin/arm64, it checks that the shell's entry points run on the UI thread, runs the
// script named by ORVIK_TEST_PAGE_SCRIPT in its page, and adds one method for the page:
// "orvik.Test.Mark"(text) prints "mark: TEXT MS" (MS on the monotonic clock) for the driver to read.
// It prints "mark: main MS" as soon as its own code begins.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop.hpp"

namespace {

using namespace orvik;

void mark(const std::string& text) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::printf("mark: %s %lld\n", text.c_str(), static_cast<long long>(ms.count()));
  std::fflush(stdout);
}

}  // namespace

int main() {
  mark("main");
  DesktopSettings settings;
  settings.Shell.CheckUiThread = true;
  settings.Service.Platform = {"darwin", "arm64"};
  if (const char* path = std::getenv("ORVIK_TEST_PAGE_SCRIPT")) {
    std::ostringstream script;
    script << std::ifstream(path).rdbuf();
    settings.Panel.Script = script.str();
  }
  settings.ExtendBridge = [](page::Bridge& bridge) {
    bridge.Add("orvik.Test.Mark", [](page::Arguments args) -> page::Reply {
      if (args.size() != 1) return std::unexpected(page::CountMismatch("orvik.Test.Mark", 1, 1, args.size()));
      auto text = page::ArgText("orvik.Test.Mark", args, 0);
      if (!text) return std::unexpected(text.error());
      mark(*text);
      return "{}";
    });
  };
  return RunDesktop(settings);
}
