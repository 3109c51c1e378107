#pragma once
#include "tests/fake_cloud/fake_cloud.hpp"

namespace orvik::test {

struct DemoOptions {
  // When set, the `orvik` builds are a few MiB (padded with comment lines) and sent at this rate,
  // so that the install's progress and its cancel can be watched.
  size_t downloadBytesPerSecond = 0;
};

// A small member with a personal and a team namespace, and an `orvik` build that runs here, for the
// demo and the browser tests. Key login: DemoKey(); password login: user "demo", "demo-password".
void LoadDemo(FakeCloud& cloud, const DemoOptions& options = {});
const char* DemoKey();

// Extra members for the browser tests (see the file for what each one shows).
void LoadBrowserFixtures(FakeCloud& cloud);

}  // namespace orvik::test
