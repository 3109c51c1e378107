// Stand-in for <OSLog/OSLog.h> (see Foundation/Foundation.h for what these files promise): a
// process's own entries of the unified log read back, as the self-check does (shell/cocoa/probe.mm).
#pragma once
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

// OSLogEntry.h, macOS 10.15
API_AVAILABLE(macos(10.15))
@interface OSLogEntry : NSObject
@property(nonatomic, readonly) NSString* composedMessage;
@end

// OSLogEnumerator.h, macOS 10.15
API_AVAILABLE(macos(10.15))
@interface OSLogEnumerator : NSEnumerator
@end

// OSLogStore.h, macOS 10.15 (a store of one scope, the current process's among them, macOS 12.0)
typedef NS_ENUM(NSInteger, OSLogStoreScope){
    OSLogStoreSystem = 0,
    OSLogStoreCurrentProcessIdentifier = 1,
} API_AVAILABLE(macos(12.0));
API_AVAILABLE(macos(10.15))
@interface OSLogStore : NSObject
+ (nullable instancetype)storeWithScope:(OSLogStoreScope)scope error:(NSError**)error API_AVAILABLE(macos(12.0));
- (nullable OSLogEnumerator*)entriesEnumeratorAndReturnError:(NSError**)error;
@end

NS_ASSUME_NONNULL_END
