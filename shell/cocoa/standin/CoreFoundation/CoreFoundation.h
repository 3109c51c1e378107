// Stand-in for <CoreFoundation/CoreFoundation.h> (see Foundation/Foundation.h for what these files
// promise): the types and calls for reading the arrays and data that Security hands back.
#pragma once
#include <Availability.h>
#include <MacTypes.h>
#include <os/availability.h>

#define CF_EXPORT extern "C"
#define CF_ENUM(type, name) enum __attribute__((enum_extensibility(open))) name : type name; enum name : type
#define CF_RETURNS_RETAINED __attribute__((cf_returns_retained))
#define CF_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define CF_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")

CF_ASSUME_NONNULL_BEGIN

// CFBase.h, macOS 10.0
typedef const void* CFTypeRef;
typedef signed long CFIndex;
CF_EXPORT void CFRelease(CFTypeRef cf);

// CFArray.h, macOS 10.0
typedef const struct __CFArray* CFArrayRef;
CF_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);
CF_EXPORT const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

// CFData.h, macOS 10.0
typedef const struct __CFData* CFDataRef;
CF_EXPORT CFIndex CFDataGetLength(CFDataRef theData);
CF_EXPORT const UInt8* CFDataGetBytePtr(CFDataRef theData);

CF_ASSUME_NONNULL_END
