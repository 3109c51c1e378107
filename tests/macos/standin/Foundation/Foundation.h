// Stand-in for <Foundation/Foundation.h>, for compiling the macOS backend where Apple's SDK is not
// installed. It declares only what the backend uses, as the SDK does: the same types, enum
// underlying types, nullability and availability, over the real Darwin headers (objc, dispatch,
// Availability) that the compiler brings. Nothing here may be kinder than the SDK: a call the SDK
// would reject or warn about must fail here too. A Mac build never sees these files.
//
// Every group opens with the public header it mirrors and the macOS release that introduced it
// (`// NSString.h, macOS 10.0`), as Apple's documentation gives them; a member introduced later
// carries its own availability. A name no public source confirms has no place here: it would pass
// this check and fail every Mac build (scripts/check-macos.py holds each group to this).
#pragma once
#include <Availability.h>
#include <TargetConditionals.h>
#include <dispatch/dispatch.h>
#include <objc/NSObjCRuntime.h>
#include <objc/NSObject.h>
#include <objc/objc.h>
#include <os/availability.h>
#include <stddef.h>
#include <stdint.h>

// As the SDK spells them for C++: an option set is its integer type, so that `A | B` needs no cast.
#define NS_ENUM(type, name) enum __attribute__((enum_extensibility(open))) name : type name; enum name : type
#define NS_OPTIONS(type, name) type name; enum __attribute__((flag_enum, enum_extensibility(open))) : type
#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
#define NS_DESIGNATED_INITIALIZER __attribute__((objc_designated_initializer))
#define NS_RETURNS_INNER_POINTER __attribute__((objc_returns_inner_pointer))
#define NS_SWIFT_NAME(name)
#define NS_TYPED_EXTENSIBLE_ENUM
#define FOUNDATION_EXPORT extern "C"

NS_ASSUME_NONNULL_BEGIN

// CGBase.h and CGGeometry.h (CoreGraphics), macOS 10.0: Foundation's geometry is these.
typedef double CGFloat;
struct CGPoint { CGFloat x, y; };
struct CGSize { CGFloat width, height; };
struct CGRect { CGPoint origin; CGSize size; };
typedef struct CGPoint CGPoint;
typedef struct CGSize CGSize;
typedef struct CGRect CGRect;

// NSGeometry.h, macOS 10.0: the NS names for CoreGraphics' types, and inline helpers.
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return (NSRect){{x, y}, {w, h}}; }
static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return (NSPoint){x, y}; }
static inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return (NSSize){w, h}; }
static inline CGFloat NSMaxY(NSRect r) { return r.origin.y + r.size.height; }

// NSDate.h, macOS 10.0
typedef double NSTimeInterval;

// NSZone.h, macOS 10.0
typedef struct _NSZone NSZone;

@class NSString, NSError, NSData, NSURL, NSArray<ObjectType>, NSDictionary<KeyType, ObjectType>;

// NSObject.h (Foundation), macOS 10.0
@protocol NSCopying
- (id)copyWithZone:(nullable NSZone*)zone;
@end

// NSKeyValueCoding.h, macOS 10.0
@interface NSObject (NSKeyValueCoding)
- (void)setValue:(nullable id)value forKey:(NSString*)key;
@end

// NSObjCRuntime.h, macOS 10.0 (NSRunLoopMode, macOS 10.12)
FOUNDATION_EXPORT SEL NSSelectorFromString(NSString* aSelectorName);
typedef NSString* NSRunLoopMode NS_TYPED_EXTENSIBLE_ENUM;

// NSString.h, macOS 10.0
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };
@interface NSString : NSObject <NSCopying>
@property(readonly) NSUInteger length;
@property(nullable, readonly) const char* UTF8String NS_RETURNS_INNER_POINTER;
- (nullable instancetype)initWithBytes:(const void*)bytes length:(NSUInteger)len encoding:(NSStringEncoding)encoding;
- (BOOL)isEqualToString:(NSString*)aString;
@end

// NSValue.h, macOS 10.0 (NSNumber; @YES and @NO are +numberWithBool:)
@interface NSNumber : NSObject <NSCopying>
+ (NSNumber*)numberWithBool:(BOOL)value;
@end

// NSData.h, macOS 10.0
@interface NSData : NSObject <NSCopying>
+ (instancetype)dataWithBytes:(nullable const void*)bytes length:(NSUInteger)length;
+ (instancetype)dataWithBytesNoCopy:(void*)bytes length:(NSUInteger)length freeWhenDone:(BOOL)b;
@end

// NSArray.h, macOS 10.0 (an @[…] literal is +arrayWithObjects:count:)
@interface NSArray<__covariant ObjectType> : NSObject <NSCopying>
+ (instancetype)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects count:(NSUInteger)cnt;
@property(readonly) NSUInteger count;
@property(nullable, nonatomic, readonly) ObjectType firstObject API_AVAILABLE(macos(10.6));
@end

// NSEnumerator.h, macOS 10.0
@interface NSEnumerator<ObjectType> : NSObject
- (nullable ObjectType)nextObject;
@end

// NSDictionary.h, macOS 10.0
@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSCopying>
@end
@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary<KeyType, ObjectType>
- (void)setObject:(nullable ObjectType)obj forKeyedSubscript:(KeyType<NSCopying>)key API_AVAILABLE(macos(10.8));
@end

// NSRunLoop.h, macOS 10.0: a message sent later by the run loop, in the modes given
FOUNDATION_EXPORT NSRunLoopMode const NSRunLoopCommonModes API_AVAILABLE(macos(10.5));
@interface NSObject (NSDelayedPerforming)
- (void)performSelector:(SEL)aSelector
             withObject:(nullable id)anArgument
             afterDelay:(NSTimeInterval)delay
                inModes:(NSArray<NSRunLoopMode>*)modes;
@end

// NSNotification.h, macOS 10.0
@interface NSNotification : NSObject <NSCopying>
@property(nullable, readonly, retain) id object;
@end

// NSURL.h, macOS 10.0
@interface NSURL : NSObject <NSCopying>
+ (nullable instancetype)URLWithString:(NSString*)URLString;
+ (NSURL*)fileURLWithPath:(NSString*)path isDirectory:(BOOL)isDir API_AVAILABLE(macos(10.5));
@property(nullable, readonly, copy) NSString* absoluteString;
@property(nullable, readonly, copy) NSString* path;
@end

// NSURLRequest.h, macOS 10.2
@interface NSURLRequest : NSObject <NSCopying>
+ (instancetype)requestWithURL:(NSURL*)URL;
@property(nullable, readonly, copy) NSURL* URL;
@end

// NSURLResponse.h, macOS 10.2
@interface NSURLResponse : NSObject <NSCopying>
@end
@interface NSHTTPURLResponse : NSURLResponse
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields
    API_AVAILABLE(macos(10.7));
@end

// NSError.h, macOS 10.0
typedef NSString* NSErrorDomain;
typedef NSString* NSErrorUserInfoKey;
@interface NSError : NSObject <NSCopying>
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict;
@property(readonly, copy) NSString* localizedDescription;
@end

// NSURLError.h, macOS 10.2
FOUNDATION_EXPORT NSErrorDomain const NSURLErrorDomain;
enum : NSInteger { NSURLErrorNoPermissionsToReadFile = -1102 };

// NSProcessInfo.h, macOS 10.0: activities (macOS 10.9) keep App Nap from throttling work the
// member asked for while no window of ours is visible.
typedef NS_OPTIONS(uint64_t, NSActivityOptions){
    NSActivityIdleSystemSleepDisabled = (1ULL << 20),
    NSActivityUserInitiated = (0x00FFFFFFULL | NSActivityIdleSystemSleepDisabled),
    NSActivityUserInitiatedAllowingIdleSystemSleep = (NSActivityUserInitiated & ~NSActivityIdleSystemSleepDisabled),
} API_AVAILABLE(macos(10.9));
@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
- (id<NSObject>)beginActivityWithOptions:(NSActivityOptions)options reason:(NSString*)reason API_AVAILABLE(macos(10.9));
- (void)endActivity:(id<NSObject>)activity API_AVAILABLE(macos(10.9));
@end

NS_ASSUME_NONNULL_END
