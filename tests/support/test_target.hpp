#pragma once
// What the test target (orvik-desktop-test-target) adds to the program for the window tests and the
// benchmarks; the product has none of it.
#include "app.hpp"
#include "bridge.hpp"
#include "window.hpp"

namespace orvik::test {

// Told it runs on darwin/arm64; the page runs the script named by ORVIK_TEST_PAGE_SCRIPT, if any.
// Marks "main": the program's own code begins.
void PrepareTarget(AppOptions& options, shell::WindowSettings& panel);
// "orvik.Test.Mark"(text): prints "mark: TEXT MS" (MS on the monotonic clock) for the driver to read.
void ExtendBridge(shell::Bridge& bridge);

}  // namespace orvik::test
