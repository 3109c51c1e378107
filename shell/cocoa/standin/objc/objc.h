// Stand-in for the Objective-C runtime's basic types (see Cocoa/Cocoa.h).
#pragma once
typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#ifndef nil
#define nil ((id)0)
#endif
