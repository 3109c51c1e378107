// expect: undefined reference to symbol '_WKMenuItemIdentifierReload'
// A name declared without a public source compiles, but the link stubs hold only what WebKit's
// public headers declare: the link step refuses it, as a Mac's linker would.
#include "shell/cocoa/cocoa_native.h"

extern "C" NSString* const WKMenuItemIdentifierReload;

bool isReload(NSMenuItem* item) { return [item.identifier isEqualToString:WKMenuItemIdentifierReload]; }
