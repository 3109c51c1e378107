// Stand-in declarations for the syntax check on machines without Apple's SDK: only the classes,
// methods and constants the macOS backend uses, written from Apple's public documentation. A Mac
// build uses the real SDK headers and never sees this file.
#pragma once
#include <dispatch/dispatch.h>
#include <objc/objc.h>
#include <stddef.h>
#include <stdint.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double CGFloat;
typedef struct CGPoint { CGFloat x, y; } NSPoint;
typedef struct CGSize { CGFloat width, height; } NSSize;
typedef struct CGRect { NSPoint origin; NSSize size; } NSRect;
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return (NSRect){{x, y}, {w, h}}; }
static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return (NSPoint){x, y}; }
static inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return (NSSize){w, h}; }
// The top edge, as AppKit's y runs upwards: origin 100 and height 800 give 900.
static inline CGFloat NSMaxY(NSRect r) { return r.origin.y + r.size.height; }

// `typedef NS_ENUM(NSInteger, T){A = 0};` becomes `typedef NSInteger T; enum {A = 0};`. The type
// is a plain integer and the constants belong to an unnamed enum, so they convert to T without a
// cast.
#define NS_ENUM(type, name) type name; enum
#define NS_OPTIONS(type, name) type name; enum
#define API_AVAILABLE(...)
#define nullable
#define nonnull
#define NS_SWIFT_NAME(x)

@class NSString, NSError, NSData, NSURL, NSArray, NSDictionary, NSWindow, NSScreen, NSEvent, NSMenu;

// Protocols and classes have separate name spaces, so this one and the class below can share a
// name; `id<NSObject>` means the protocol.
@protocol NSObject
@end

@interface NSObject <NSObject>
+ (instancetype)alloc;
+ (instancetype)new;
+ (Class)class;
- (instancetype)init;
- (void)setValue:(id)value forKey:(NSString*)key;
- (BOOL)isKindOfClass:(Class)cls;
@end

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)bytes;
- (instancetype)initWithBytes:(const void*)bytes length:(NSUInteger)length encoding:(NSUInteger)encoding;
// The bytes belong to the string and may go with it, so str() in the backend's headers copies them
// at once.
@property(readonly) const char* UTF8String;
// Counts UTF-16 units, not bytes: a character beyond U+FFFF is 2 here but 4 bytes in UTF-8.
@property(readonly) NSUInteger length;
- (BOOL)isEqualToString:(NSString*)other;
@end
enum { NSUTF8StringEncoding = 4 };

@interface NSNumber : NSObject
+ (NSNumber*)numberWithBool:(BOOL)value;
@end

@interface NSData : NSObject
+ (instancetype)dataWithBytes:(const void*)bytes length:(NSUInteger)length;
+ (instancetype)dataWithBytesNoCopy:(void*)bytes length:(NSUInteger)length freeWhenDone:(BOOL)free;
@end

@interface NSArray<ObjectType> : NSObject
@property(readonly) NSUInteger count;
// nil when the array is empty. With no screens, screensTop() in cocoa_native.h then messages nil,
// gets a zero rectangle and returns 0.
@property(readonly) ObjectType firstObject;
@end

@interface NSDictionary<KeyType, ObjectType> : NSObject
+ (instancetype)dictionaryWithObjects:(const ObjectType[])objects forKeys:(const KeyType[])keys count:(NSUInteger)count;
@end

@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary<KeyType, ObjectType>
- (void)setObject:(ObjectType)object forKeyedSubscript:(KeyType)key;
@end

@interface NSURL : NSObject
+ (instancetype)URLWithString:(NSString*)string;
+ (instancetype)fileURLWithPath:(NSString*)path isDirectory:(BOOL)isDirectory;
@property(readonly) NSString* path;
@property(readonly) NSString* scheme;
@property(readonly) NSString* host;
@property(readonly) NSString* absoluteString;
@end

@interface NSURLRequest : NSObject
+ (instancetype)requestWithURL:(NSURL*)url;
@property(readonly) NSURL* URL;
@end

@interface NSURLResponse : NSObject
@end

@interface NSHTTPURLResponse : NSURLResponse
- (instancetype)initWithURL:(NSURL*)url statusCode:(NSInteger)statusCode HTTPVersion:(NSString*)version
               headerFields:(NSDictionary<NSString*, NSString*>*)headerFields;
@end

@interface NSError : NSObject
+ (instancetype)errorWithDomain:(NSString*)domain code:(NSInteger)code userInfo:(NSDictionary*)userInfo;
@property(readonly) NSString* localizedDescription;
@end
extern NSString* const NSURLErrorDomain;
// The codes have this meaning only together with NSURLErrorDomain; another domain may use the same
// numbers for other errors.
enum { NSURLErrorFileDoesNotExist = -1100, NSURLErrorNoPermissionsToReadFile = -1102 };

// Code that waits for the main thread has to ask this first: on the main thread itself, waiting
// for the main queue would never end.
@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
@end

typedef struct { NSInteger majorVersion, minorVersion, patchVersion; } NSOperatingSystemVersion;
// The version check compares major, then minor, then patch: {13, 0, 0} holds on 13.2.1 and not on
// 12.6.
@interface NSProcessInfo : NSObject
+ (NSProcessInfo*)processInfo;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version;
@end

@interface NSResponder : NSObject
- (void)cancelOperation:(id)sender;
@end

typedef NS_ENUM(NSInteger, NSApplicationActivationPolicy){NSApplicationActivationPolicyRegular = 0,
                                                          NSApplicationActivationPolicyAccessory = 1};
// NSTerminateLater leaves the system's request open until replyToApplicationShouldTerminate: is
// sent. YES then ends the process from inside AppKit, so `run` does not return; NO calls the
// termination off.
typedef NS_ENUM(NSUInteger, NSApplicationTerminateReply){NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2};

// AppKit looks for an optional method by its selector before calling it, so a misspelled one still
// compiles and is simply not called.
@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(id)notification;
- (BOOL)applicationShouldHandleReopen:(id)sender hasVisibleWindows:(BOOL)flag;
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(id)sender;
- (NSApplicationTerminateReply)applicationShouldTerminate:(id)sender;
@end

typedef NS_ENUM(NSUInteger, NSEventType){NSEventTypeLeftMouseDown = 1, NSEventTypeRightMouseDown = 3,
                                         NSEventTypeApplicationDefined = 15};
typedef NS_OPTIONS(NSUInteger, NSEventModifierFlags){NSEventModifierFlagControl = 1 << 18};
typedef double NSTimeInterval;
@class NSGraphicsContext;
// The bit number is the event type: left down is type 1 and so 2, right down is type 3 and so 8. A
// control that acts on both takes 10.
typedef NS_OPTIONS(unsigned long long, NSEventMask){NSEventMaskLeftMouseDown = 1 << 1, NSEventMaskRightMouseDown = 1 << 3};

// Events can be made as well as received. NSApplication's stop: takes effect only after the loop
// has handled an event, so an idle loop needs one posted, such as an
// NSEventTypeApplicationDefined, to end promptly.
@interface NSEvent : NSObject
@property(readonly) NSEventType type;
@property(readonly) NSEventModifierFlags modifierFlags;
+ (NSEvent*)otherEventWithType:(NSEventType)type location:(NSPoint)location modifierFlags:(NSEventModifierFlags)flags
                     timestamp:(NSTimeInterval)time windowNumber:(NSInteger)wNum context:(NSGraphicsContext*)unusedPassNil
                       subtype:(short)subtype data1:(NSInteger)d1 data2:(NSInteger)d2;
@end

@interface NSApplication : NSResponder
+ (NSApplication*)sharedApplication;
// Weak, so the backend's App record keeps its own strong `delegate`; without an owner the object
// would be freed and this would turn nil.
@property(weak) id<NSApplicationDelegate> delegate;
@property(readonly) NSEvent* currentEvent;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)policy;
- (void)activateIgnoringOtherApps:(BOOL)flag;
- (void)activate;
- (void)run;
- (void)stop:(id)sender;
- (void)postEvent:(NSEvent*)event atStart:(BOOL)flag;
- (void)terminate:(id)sender;
- (void)replyToApplicationShouldTerminate:(BOOL)shouldTerminate;
@end
extern NSApplication* NSApp;

@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frame;
@property NSRect frame;
@property(readonly) NSWindow* window;
- (void)addSubview:(NSView*)view;
// Width and height sizable together (2 | 16 = 18) make a subview grow and shrink with its
// superview.
@property NSUInteger autoresizingMask;
@end
enum { NSViewWidthSizable = 2, NSViewHeightSizable = 16 };

typedef NS_ENUM(NSInteger, NSVisualEffectBlendingMode){NSVisualEffectBlendingModeBehindWindow = 0};
typedef NS_ENUM(NSInteger, NSVisualEffectState){NSVisualEffectStateActive = 1};
typedef NS_ENUM(NSInteger, NSVisualEffectMaterial){NSVisualEffectMaterialPopover = 6};
@interface NSVisualEffectView : NSView
@property NSVisualEffectBlendingMode blendingMode;
@property NSVisualEffectState state;
@property NSVisualEffectMaterial material;
@end

@interface NSScreen : NSObject
+ (NSScreen*)mainScreen;
// The first screen is the one whose corner is the origin of all screen coordinates, which is why y
// is flipped against it and not against mainScreen, which follows the key window.
@property(class, readonly, copy) NSArray<NSScreen*>* screens;
@property(readonly) NSRect frame;
// The frame without the menu bar and the Dock.
@property(readonly) NSRect visibleFrame;
// Pixels per point: at 2.0, a width of 400 points covers 800 pixels.
@property(readonly) CGFloat backingScaleFactor;
@end

typedef NS_OPTIONS(NSUInteger, NSWindowStyleMask){NSWindowStyleMaskBorderless = 0};
typedef NS_ENUM(NSUInteger, NSBackingStoreType){NSBackingStoreBuffered = 2};
typedef NSInteger NSWindowLevel;
// Levels order windows before anything else does: one at 3 stays above those at 0 even when they
// are brought to the front.
static const NSWindowLevel NSNormalWindowLevel = 0;
static const NSWindowLevel NSFloatingWindowLevel = 3;
static const NSWindowLevel NSPopUpMenuWindowLevel = 101;

@protocol NSWindowDelegate <NSObject>
@optional
- (BOOL)windowShouldClose:(NSWindow*)sender;
- (void)windowDidResignKey:(id)notification;
@end

@class NSColor;
@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)rect styleMask:(NSWindowStyleMask)style backing:(NSBackingStoreType)backing
                              defer:(BOOL)flag;
// A borderless window answers NO by default and then gets no keystrokes; a subclass overrides this
// getter to take them.
@property(readonly) BOOL canBecomeKeyWindow;
@property(weak) id<NSWindowDelegate> delegate;
@property(strong) NSView* contentView;
@property(readonly) NSRect frame;
@property(readonly) NSScreen* screen;
@property(readonly, getter=isVisible) BOOL visible;
@property NSWindowLevel level;
@property(copy) NSString* title;
@property BOOL opaque;
@property(strong) NSColor* backgroundColor;
// The default for a plain NSWindow is YES, an extra release on closing that ARC does not know of.
// A window held by a strong pointer needs NO, or that pointer dangles after the close.
@property BOOL releasedWhenClosed;
@property BOOL hidesOnDeactivate;
- (void)setFrameTopLeftPoint:(NSPoint)point;
- (void)center;
- (void)orderOut:(id)sender;
- (void)orderFrontRegardless;
- (void)makeKeyAndOrderFront:(id)sender;
- (void)endSheet:(NSWindow*)sheetWindow returnCode:(NSInteger)returnCode;
@end

@interface NSColor : NSObject
+ (NSColor*)clearColor;
@end

@interface NSImage : NSObject
- (instancetype)initWithData:(NSData*)data;
// In points, not pixels: a 36-pixel bitmap set to 18 points is sharp at scale 2.
@property NSSize size;
- (void)setTemplate:(BOOL)isTemplate;  // the property is named "template", a C++ keyword
- (BOOL)isTemplate;
@end

@interface NSControl : NSView
@property(weak) id target;
@property SEL action;
- (NSInteger)sendActionOn:(NSEventMask)mask;
@end

@interface NSButton : NSControl
@property(strong) NSImage* image;
@property(copy) NSString* toolTip;
- (void)performClick:(id)sender;
@end

@interface NSStatusBarButton : NSButton
@end

@interface NSStatusItem : NSObject
@property(readonly) NSStatusBarButton* button;
// While a menu is set, a click opens it and the button's action is not sent; setting nil gives the
// clicks back to the action.
@property(strong) NSMenu* menu;
@end

static const CGFloat NSSquareStatusItemLength = -2;
@interface NSStatusBar : NSObject
+ (NSStatusBar*)systemStatusBar;
- (NSStatusItem*)statusItemWithLength:(CGFloat)length;
- (void)removeStatusItem:(NSStatusItem*)item;
@end

@interface NSMenuItem : NSObject
+ (NSMenuItem*)separatorItem;
- (instancetype)initWithTitle:(NSString*)title action:(SEL)action keyEquivalent:(NSString*)key;
// Weak too: the `targets` of the Menu record keep these objects alive as long as the items can be
// chosen.
@property(weak) id target;
@end

@interface NSMenu : NSObject
- (void)addItem:(NSMenuItem*)item;
@end

typedef NSInteger NSModalResponse;
// A sheet's completion handler receives the code passed to endSheet:returnCode:, so ending a panel
// with Cancel looks to the handler like the user's own cancelling.
static const NSModalResponse NSModalResponseOK = 1;
static const NSModalResponse NSModalResponseCancel = 0;
// Being a window, a panel can itself be the sheet passed to endSheet:returnCode:.
@interface NSSavePanel : NSWindow
@property(copy) NSString* message;
@property(strong) NSURL* directoryURL;
@property BOOL canCreateDirectories;
- (void)beginSheetModalForWindow:(NSWindow*)window completionHandler:(void (^)(NSModalResponse result))handler;
- (NSModalResponse)runModal;
@end

@interface NSOpenPanel : NSSavePanel
+ (NSOpenPanel*)openPanel;
// Files can be chosen and directories cannot by default, so a folder dialog has to set both this
// and the next property.
@property BOOL canChooseFiles;
@property BOOL canChooseDirectories;
@property BOOL resolvesAliases;
@property BOOL allowsMultipleSelection;
// Meaningful only after NSModalResponseOK; with multiple selection off, firstObject is the choice.
@property(readonly) NSArray<NSURL*>* URLs;
@end
