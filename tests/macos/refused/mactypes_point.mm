// expect: reference to 'Point' is ambiguous
// Cocoa.h brings in MacTypes.h, whose Point meets ours after a file-scope using-directive.
#include "shell/cocoa/cocoa_native.h"

using namespace orvik::shell;

Point topLeft() { return {}; }
