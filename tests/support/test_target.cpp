#include "test_target.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvik::test {

namespace {

void mark(const std::string& text) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::printf("mark: %s %lld\n", text.c_str(), static_cast<long long>(ms.count()));
  std::fflush(stdout);
}

}  // namespace

void PrepareTarget(AppOptions& options, shell::WindowSettings& panel) {
  mark("main");
  options.Platform = {"darwin", "arm64"};
  if (const char* path = std::getenv("ORVIK_TEST_PAGE_SCRIPT")) {
    std::ostringstream script;
    script << std::ifstream(path).rdbuf();
    panel.Script = script.str();
  }
}

void ExtendBridge(shell::Bridge& bridge) {
  bridge.Add("orvik.Test.Mark", [](shell::Arguments args) -> shell::Reply {
    if (args.size() != 1) return std::unexpected(shell::countMismatch("orvik.Test.Mark", 1, args.size()));
    auto text = shell::argText("orvik.Test.Mark", args, 0);
    if (!text) return std::unexpected(text.error());
    mark(*text);
    return "{}";
  });
}

}  // namespace orvik::test
