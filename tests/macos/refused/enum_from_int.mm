// expect: cannot initialize a parameter of type 'NSApplicationActivationPolicy' with an rvalue of type 'int'
// NS_ENUM types are enums with their own type: a bare number is not one.
#include "shell/cocoa/cocoa_native.h"

void accessory() { [NSApp setActivationPolicy:1]; }
