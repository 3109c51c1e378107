#pragma once
#include "tests/fake_cloud/fake_cloud.hpp"

namespace orvik::test {

struct DemoOptions {
  // When set, the `orvik` builds are a few MiB (padded with comment lines) and sent at this rate,
  // so that the install's progress and its cancel can be watched.
  size_t downloadBytesPerSecond = 0;
  // What the self-check asks for besides (tests/self_check): in the member's own namespace an agent
  // "big" whose space record is 30 MiB and one "slow" whose record comes after a minute, and an
  // `orvik` whose join also lists the descriptors open in it ("fds: 0 1 2 3", the last its listing's).
  bool selfCheck = false;
};

// A small member with a personal and a team namespace, and an `orvik` build that runs here, for the
// demo and the browser tests. Key login: DemoKey(); password login: user "demo", "demo-password".
void LoadDemo(FakeCloud& cloud, const DemoOptions& options = {});
const char* DemoKey();

// Extra members for the browser tests (see the file for what each one shows).
void LoadBrowserFixtures(FakeCloud& cloud);

// A space record of at least `bytes` bytes: projects with Chinese and ASCII text, and numbers near
// the edge of what a double holds exactly.
std::string BigSpace(size_t bytes);

}  // namespace orvik::test
