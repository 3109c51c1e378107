#pragma once
// Fresh memory is handed over a page at a time, each first touch a trap; in a virtual machine a
// costly one (a 30 MiB body: about 100 ms of traps, against 3 ms for one call that maps it all).
// A buffer about to be filled is faulted in ahead, in one call, where the system allows it.
#include <cstddef>

namespace orvik {

void prefault(char* from, size_t length);

}  // namespace orvik
