// expect: 'activate' is only available on macOS 14.0 or newer
// A call newer than the deployment target, without @available around it.
#include "shell/cocoa/cocoa_native.h"

void activate() { [NSApp activate]; }
