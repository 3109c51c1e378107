#pragma once
// How long ago the process started, as the system counts it: from before the program's libraries
// were loaded, which takes a noticeable part of a start.
#include <chrono>

namespace orvik::shell {

// Zero when the system cannot tell.
std::chrono::milliseconds SinceLaunch();

}  // namespace orvik::shell
