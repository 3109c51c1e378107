// expect: use of undeclared identifier 'WKMenuItemIdentifierReload'
// WebKit declares this name only privately (_WKMenuItemIdentifierReload): no stand-in may declare
// it, or the check would pass where every Mac build fails. The identifier's text is public.
#include "shell/cocoa/cocoa_native.h"

bool isReload(NSMenuItem* item) { return [item.identifier isEqualToString:WKMenuItemIdentifierReload]; }
