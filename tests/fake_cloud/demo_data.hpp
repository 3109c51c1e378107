#pragma once
#include "fake_cloud.hpp"

namespace orvik::test {

// A small member with a personal and a team namespace, for the demo and the browser tests.
// Key login: DemoKey(); password login: user "demo", password "demo-password".
void LoadDemo(FakeCloud& cloud);
const char* DemoKey();

}  // namespace orvik::test
