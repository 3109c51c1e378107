// Stand-in for <Cocoa/Cocoa.h> (see Foundation/Foundation.h for what these files promise): like
// the SDK's, it is Foundation and AppKit together.
#pragma once
#import <Foundation/Foundation.h>
#import <AppKit/AppKit.h>
