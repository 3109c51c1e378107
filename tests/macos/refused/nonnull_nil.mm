// expect: null passed to a callee that requires a non-null argument
// Arguments the SDK marks non-null refuse a literal nil.
#include "shell/cocoa/cocoa_native.h"

void noTitle(NSWindow* window) { window.title = nil; }
