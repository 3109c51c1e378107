// Stand-in for <AppKit/AppKit.h> (see Foundation/Foundation.h for what these files promise).
#pragma once
#import <Foundation/Foundation.h>
// AppKit brings in ApplicationServices and with it CoreServices' MacTypes.h: its Point, Rect,
// Style and others are then global names, which a file-scope `using namespace` can make ambiguous.
#include <MacTypes.h>

// C linkage keeps the symbol's name unmangled in Objective-C++. Put before a single variable it
// also means extern, so such a line declares the variable without defining it.
#define APPKIT_EXTERN extern "C"

// From here to the matching end, a plain object pointer counts as nonnull; the exceptions carry
// nullable, null_resettable or _Null_unspecified.
NS_ASSUME_NONNULL_BEGIN

@class NSWindow, NSScreen, NSMenu, NSMenuItem, NSImage, NSColor, NSGraphicsContext, NSStatusBar;

// NSUserInterfaceItemIdentification.h, macOS 10.7
typedef NSString* NSUserInterfaceItemIdentifier;
// Adopted below by NSView and NSMenuItem, so code can find either by its identifier instead of its
// visible title.
@protocol NSUserInterfaceItemIdentification
@property(nullable, copy) NSUserInterfaceItemIdentifier identifier API_AVAILABLE(macos(10.7));
@end

// NSAccessibilityProtocols.h, macOS 10.10
@protocol NSAccessibility
@property(nullable, copy) NSString* accessibilityLabel API_AVAILABLE(macos(10.10));
@end

// NSTextInputClient.h, macOS 10.5
@protocol NSTextInputClient
- (BOOL)hasMarkedText;
@end

// NSEvent.h, macOS 10.0 (the NSEventType…, NSEventMask… and NSEventModifierFlag… names from 10.12)
typedef NS_ENUM(NSUInteger, NSEventType){
    // The values double as bit positions for NSEventMask. NSEventTypeApplicationDefined is for
    // events a program posts itself, for example to wake the run loop after stop:, which is
    // noticed once an event has been handled.
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeRightMouseDown = 3,
    NSEventTypeKeyDown = 10,
    NSEventTypeApplicationDefined = 15,
};
typedef NS_OPTIONS(unsigned long long, NSEventMask){
    // One bit per event type: left mouse down is 1 << 1 = 2, right is 1 << 3 = 8, key down is 1 <<
    // 10 = 1024. Masks are joined with |, so 10 covers both mouse buttons.
    NSEventMaskLeftMouseDown = 1ULL << NSEventTypeLeftMouseDown,
    NSEventMaskRightMouseDown = 1ULL << NSEventTypeRightMouseDown,
    NSEventMaskKeyDown = 1ULL << NSEventTypeKeyDown,
};
typedef NS_OPTIONS(NSUInteger, NSEventModifierFlags){
    // Real events can carry further bits beside these, so test with & against the flags of
    // interest; comparing the whole value with == can fail though the right keys are down.
    NSEventModifierFlagShift = 1 << 17,
    NSEventModifierFlagControl = 1 << 18,
    NSEventModifierFlagCommand = 1 << 20,
};
// A local monitor sees events of this application before they are dispatched. Its handler returns
// the event to let it go on, or nil to swallow it. The object returned when adding a monitor is
// what removeMonitor: takes, so the caller has to keep it for as long as the monitor runs.
@interface NSEvent : NSObject <NSCopying>
@property(readonly) NSEventType type;
@property(readonly) NSEventModifierFlags modifierFlags;
// Names the key by its position, not the character it types, so the same code can mean different
// letters under different layouts.
@property(readonly) unsigned short keyCode;
// Can be nil, as for an event that belongs to no window, so a monitor comparing windows must allow
// for it.
@property(nullable, readonly, weak) NSWindow* window;
+ (nullable NSEvent*)otherEventWithType:(NSEventType)type
                               location:(NSPoint)location
                          modifierFlags:(NSEventModifierFlags)flags
                              timestamp:(NSTimeInterval)time
                           windowNumber:(NSInteger)wNum
                                context:(nullable NSGraphicsContext*)unusedPassNil
                                subtype:(short)subtype
                                  data1:(NSInteger)d1
                                  data2:(NSInteger)d2;
+ (nullable NSEvent*)keyEventWithType:(NSEventType)type
                             location:(NSPoint)location
                        modifierFlags:(NSEventModifierFlags)flags
                            timestamp:(NSTimeInterval)time
                         windowNumber:(NSInteger)wNum
                              context:(nullable NSGraphicsContext*)unusedPassNil
                           characters:(NSString*)keys
          charactersIgnoringModifiers:(NSString*)ukeys
                            isARepeat:(BOOL)flag
                              keyCode:(unsigned short)code;
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block
    API_AVAILABLE(macos(10.6));
+ (void)removeMonitor:(id)eventMonitor API_AVAILABLE(macos(10.6));
@end

// NSResponder.h, macOS 10.0
@interface NSResponder : NSObject
- (BOOL)performKeyEquivalent:(NSEvent*)event;
@end

// NSView.h, macOS 10.0
typedef NS_OPTIONS(NSUInteger, NSAutoresizingMaskOptions){
    // Bits to combine: 2 | 16 = 18 makes a view follow its superview in both directions.
    NSViewWidthSizable = 2,
    NSViewHeightSizable = 16,
};
// A subclass with its own initializer must go through initWithFrame:, the designated one. A
// superview retains what addSubview: gives it, so the caller need not keep the subview as well.
@interface NSView : NSResponder <NSUserInterfaceItemIdentification, NSAccessibility>
- (instancetype)initWithFrame:(NSRect)frameRect NS_DESIGNATED_INITIALIZER;
// Measured in the superview's coordinates, unlike a window's frame, which is in screen
// coordinates.
@property NSRect frame;
// Nil while the view is in no window. Being unsafe_unretained, a copy of this pointer kept
// elsewhere is not cleared when the window goes away.
@property(nullable, readonly, unsafe_unretained) NSWindow* window;
@property NSAutoresizingMaskOptions autoresizingMask;
// Hiding a view hides its subviews too, though their own hidden value stays as it was.
@property(getter=isHidden) BOOL hidden;
- (void)addSubview:(NSView*)view;
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event API_AVAILABLE(macos(10.11));
@end

// NSVisualEffectView.h, macOS 10.10
typedef NS_ENUM(NSInteger, NSVisualEffectMaterial){
    NSVisualEffectMaterialPopover API_AVAILABLE(macos(10.11)) = 6,
} API_AVAILABLE(macos(10.10));
typedef NS_ENUM(NSInteger, NSVisualEffectBlendingMode){
    // Blends with what lies behind the window, not with other content inside it.
    NSVisualEffectBlendingModeBehindWindow = 0,
} API_AVAILABLE(macos(10.10));
typedef NS_ENUM(NSInteger, NSVisualEffectState){
    // Keeps the active look even while the window is not key; this matters for a panel shown
    // without activating the application.
    NSVisualEffectStateActive = 1,
} API_AVAILABLE(macos(10.10));
API_AVAILABLE(macos(10.10))
@interface NSVisualEffectView : NSView
@property NSVisualEffectMaterial material;
@property NSVisualEffectBlendingMode blendingMode;
@property NSVisualEffectState state;
@end

// NSColor.h, macOS 10.0
@interface NSColor : NSObject <NSCopying>
@property(class, strong, readonly) NSColor* clearColor;
@end

// NSImage.h, macOS 10.0
@interface NSImage : NSObject <NSCopying>
- (nullable instancetype)initWithData:(NSData*)data;
// In points, not pixels. A 36 by 36 pixel bitmap given a size of 18 by 18 fills its pixels exactly
// on a screen with scale 2.
@property NSSize size;
// Declared as methods: the property's name, template, is a C++ keyword.
- (void)setTemplate:(BOOL)isTemplate API_AVAILABLE(macos(10.5));
- (BOOL)isTemplate API_AVAILABLE(macos(10.5));
@end

// NSCell.h, macOS 10.0 (NSImageScaling, macOS 10.5)
typedef NS_ENUM(NSUInteger, NSImageScaling){
    // Shrinks an image that is too large but does not enlarge a small one.
    NSImageScaleProportionallyDown = 0,
} API_AVAILABLE(macos(10.5));

// NSControl.h, macOS 10.0
@interface NSControl : NSView
@property(nullable, weak) id target;
// The target is weak, so something else must keep it alive. With a nil target the action is
// offered along the responder chain.
@property(nullable) SEL action;
@property(copy) NSString* stringValue;
- (NSInteger)sendActionOn:(NSEventMask)mask;
@end

// NSTextField.h, macOS 10.0 (its label makers, macOS 10.12)
@interface NSTextField : NSControl
+ (instancetype)wrappingLabelWithString:(NSString*)stringValue API_AVAILABLE(macos(10.12));
@end

// NSButton.h, macOS 10.0
@interface NSButton : NSControl
@property(nullable, strong) NSImage* image;
@property NSImageScaling imageScaling API_AVAILABLE(macos(10.5));
- (void)performClick:(nullable id)sender;
@end

// NSScreen.h, macOS 10.0
@interface NSScreen : NSObject
@property(class, readonly, copy) NSArray<NSScreen*>* screens;
// The screen with the window that has keyboard focus, which need not be the first in screens; nil
// is possible, so callers need a fallback.
@property(class, readonly, nullable, strong) NSScreen* mainScreen;
// The origin is at the bottom left and y grows upwards. A screen placed left of or below the first
// one has negative coordinates.
@property(readonly) NSRect frame;
// The frame less the menu bar and the Dock, so its origin need not equal that of frame.
@property(readonly) NSRect visibleFrame;
// Pixels per point: at 2, a length of 18 points covers 36 pixels.
@property(readonly) CGFloat backingScaleFactor API_AVAILABLE(macos(10.7));
@end

// NSGraphics.h, macOS 10.0
typedef NS_ENUM(NSUInteger, NSBackingStoreType){
    NSBackingStoreBuffered = 2,
};

// NSApplication.h, macOS 10.9 (the modal response type; its values are in NSWindow.h)
typedef NSInteger NSModalResponse NS_TYPED_EXTENSIBLE_ENUM;

// NSWindow.h, macOS 10.0 (the NSWindowStyleMask… names from 10.12)
typedef NS_OPTIONS(NSUInteger, NSWindowStyleMask){
    // Borderless is the absence of bits, so & cannot test for it. Titled with the nonactivating
    // bit is 1 | 128 = 129; the latter has its effect on an NSPanel.
    NSWindowStyleMaskBorderless = 0,
    NSWindowStyleMaskTitled = 1 << 0,
    NSWindowStyleMaskNonactivatingPanel = 1 << 7,
};
typedef NS_OPTIONS(NSUInteger, NSWindowCollectionBehavior){
    // Independent bits, joined with |: all four together give 2 + 8 + 64 + 256 = 330.
    NSWindowCollectionBehaviorMoveToActiveSpace = 1 << 1,
    NSWindowCollectionBehaviorTransient API_AVAILABLE(macos(10.6)) = 1 << 3,
    NSWindowCollectionBehaviorIgnoresCycle API_AVAILABLE(macos(10.6)) = 1 << 6,
    NSWindowCollectionBehaviorFullScreenAuxiliary API_AVAILABLE(macos(10.7)) = 1 << 8,
};
typedef NSInteger NSWindowLevel NS_TYPED_EXTENSIBLE_ENUM;
// Windows of a higher level stay in front of lower ones whatever the order within a level: 0 < 3 <
// 101. As static constants these need no library to link against.
static const NSWindowLevel NSNormalWindowLevel = 0;
static const NSWindowLevel NSFloatingWindowLevel = 3;
static const NSWindowLevel NSPopUpMenuWindowLevel = 101;
// Cancel is 0 and OK is 1, so a completion handler should compare with the named value before it
// reads any URLs.
static const NSModalResponse NSModalResponseOK API_AVAILABLE(macos(10.9)) = 1;
static const NSModalResponse NSModalResponseCancel API_AVAILABLE(macos(10.9)) = 0;
// As the methods are optional, a delegate may leave out any of them. Returning NO from
// windowShouldClose: keeps the window open, which lets a delegate hide it instead.
@protocol NSWindowDelegate <NSObject>
@optional
- (BOOL)windowShouldClose:(NSWindow*)sender;
- (void)windowDidBecomeKey:(NSNotification*)notification;
- (void)windowDidResignKey:(NSNotification*)notification;
@end
@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag NS_DESIGNATED_INITIALIZER;
@property(copy) NSString* title;
// Weak: a delegate held nowhere else is gone at once and its callbacks silently stop.
@property(nullable, weak) id<NSWindowDelegate> delegate;
// __kindof lets the result be assigned to a variable of an NSView subclass without a cast.
@property(nullable, strong) __kindof NSView* contentView;
// Includes the title bar, so it is taller than the content rectangle a titled window was created
// with. It is read-only; changes go through the setFrame methods.
@property(readonly) NSRect frame;
@property(nullable, readonly, strong) NSScreen* screen;
// For see-through parts, such as rounded corners, this must be NO and the background a clear
// color.
@property(getter=isOpaque) BOOL opaque;
// Setting nil restores the default color, so reading it does not give nil.
@property(null_resettable, copy) NSColor* backgroundColor;
// YES by default for a window created in code. Under ARC that adds a release to the owner's own,
// so an owner holding a strong reference sets it to NO.
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
// An NSPanel starts with YES, a plain NSWindow with NO; a panel meant to stay up while another
// application is active has to turn it off.
@property BOOL hidesOnDeactivate;
@property NSWindowLevel level;
@property NSWindowCollectionBehavior collectionBehavior API_AVAILABLE(macos(10.5));
// A window without a title bar answers NO by default, so a borderless one that takes typing needs
// a subclass overriding this.
@property(readonly) BOOL canBecomeKeyWindow;
@property(readonly, getter=isKeyWindow) BOOL keyWindow;
@property(readonly, getter=isVisible) BOOL visible;
// The number the event makers above take as windowNumber to address an event to this window.
@property(readonly) NSInteger windowNumber;
// Changed through makeFirstResponder:, which returns NO when the present responder declines to
// give up its place.
@property(nullable, readonly, weak) NSResponder* firstResponder;
- (BOOL)makeFirstResponder:(nullable NSResponder*)responder;
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;
- (void)setFrameOrigin:(NSPoint)point;
- (void)setFrameTopLeftPoint:(NSPoint)point;
- (NSRect)constrainFrameRect:(NSRect)frameRect toScreen:(nullable NSScreen*)screen;
- (void)center;
- (void)makeKeyAndOrderFront:(nullable id)sender;
- (void)orderFrontRegardless;
- (void)orderOut:(nullable id)sender;
@end

// NSPanel.h, macOS 10.0
@interface NSPanel : NSWindow
@end

// NSSavePanel.h, macOS 10.0
@interface NSSavePanel : NSPanel
@property(null_resettable, copy) NSString* message;
// The folder the panel opens in; beginWithCompletionHandler: returns at once, so it must be set
// before that call.
@property(nullable, copy) NSURL* directoryURL API_AVAILABLE(macos(10.6));
@property BOOL canCreateDirectories;
- (void)beginWithCompletionHandler:(void (^)(NSModalResponse result))handler API_AVAILABLE(macos(10.6));
- (void)cancel:(nullable id)sender;
@end

// NSOpenPanel.h, macOS 10.0
@interface NSOpenPanel : NSSavePanel
+ (NSOpenPanel*)openPanel;
// The chosen items, to be read in the completion handler once it has received NSModalResponseOK.
@property(readonly, copy) NSArray<NSURL*>* URLs;
@property BOOL resolvesAliases;
// A panel starts out choosing files and not folders, so a folder picker has to set both this and
// canChooseFiles.
@property BOOL canChooseDirectories;
@property BOOL allowsMultipleSelection;
@property BOOL canChooseFiles;
@end

// NSMenuItem.h, macOS 10.0
@interface NSMenuItem : NSObject <NSCopying, NSUserInterfaceItemIdentification>
+ (NSMenuItem*)separatorItem;
- (instancetype)initWithTitle:(NSString*)string
                       action:(nullable SEL)selector
                keyEquivalent:(NSString*)charCode NS_DESIGNATED_INITIALIZER;
// Weak, as for a control; with nil the action looks for a taker along the responder chain.
@property(nullable, weak) id target;
@property(nullable, strong) NSMenu* submenu;
// Command by default, so a shortcut with other modifiers must set the whole mask, Command included
// if wanted.
@property NSEventModifierFlags keyEquivalentModifierMask;
@end

// NSMenu.h, macOS 10.0 (its delegate's opening and closing, and -cancelTracking, macOS 10.5)
@protocol NSMenuDelegate <NSObject>
@optional
- (void)menuWillOpen:(NSMenu*)menu API_AVAILABLE(macos(10.5));
- (void)menuDidClose:(NSMenu*)menu API_AVAILABLE(macos(10.5));
@end
@interface NSMenu : NSObject <NSCopying>
- (instancetype)initWithTitle:(NSString*)title NS_DESIGNATED_INITIALIZER;
@property(nullable, weak) id<NSMenuDelegate> delegate;
// Valid indexes run from 0 to this less 1. Removing an item shifts the later ones down, so a loop
// that empties a menu takes index 0 each time or works from the end.
@property(readonly) NSInteger numberOfItems;
- (void)cancelTracking API_AVAILABLE(macos(10.5));
- (void)addItem:(NSMenuItem*)newItem;
- (NSMenuItem*)addItemWithTitle:(NSString*)string action:(nullable SEL)selector keyEquivalent:(NSString*)charCode;
- (nullable NSMenuItem*)itemAtIndex:(NSInteger)index;
- (void)removeItemAtIndex:(NSInteger)index;
- (BOOL)performKeyEquivalent:(NSEvent*)event;
@end

// NSStatusBarButton.h, macOS 10.10
API_AVAILABLE(macos(10.10))
@interface NSStatusBarButton : NSButton
@end

// NSStatusItem.h, macOS 10.0
@interface NSStatusItem : NSObject
@property(nullable, readonly, strong) NSStatusBarButton* button API_AVAILABLE(macos(10.10));
// While a menu is set, a click opens it and the button's own action is not sent; to tell left from
// right clicks, leave it nil and use the action.
@property(nullable, strong) NSMenu* menu;
@end

// NSStatusBar.h, macOS 10.0
static const CGFloat NSSquareStatusItemLength = -2;
// A length of -2 is not a width but asks for one equal to the bar's thickness. The bar does not
// keep the returned item alive: the caller holds it, or it disappears.
@interface NSStatusBar : NSObject
@property(class, readonly, strong) NSStatusBar* systemStatusBar;
@property(readonly) CGFloat thickness;
- (NSStatusItem*)statusItemWithLength:(CGFloat)length;
- (void)removeStatusItem:(NSStatusItem*)item;
@end

// NSRunningApplication.h, macOS 10.6 (the activation policy)
typedef NS_ENUM(NSInteger, NSApplicationActivationPolicy){
    // Numbered 0, 1 and 2 in this order. Accessory gives no Dock icon and no menu bar but still
    // allows windows.
    NSApplicationActivationPolicyRegular,
    NSApplicationActivationPolicyAccessory,
    NSApplicationActivationPolicyProhibited,
};

// NSApplication.h, macOS 10.0
typedef NS_ENUM(NSUInteger, NSApplicationTerminateReply){
    // After NSTerminateLater the application waits, and quits or carries on according to
    // replyToApplicationShouldTerminate:, so every path that gives this answer must end in that
    // call.
    NSTerminateCancel = 0,
    NSTerminateNow = 1,
    NSTerminateLater = 2,
};
// The delegate methods name NSApplication before its interface appears.
@class NSApplication;
@protocol NSApplicationDelegate <NSObject>
@optional
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender;
- (void)applicationDidFinishLaunching:(NSNotification*)notification;
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag;
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender;
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app API_AVAILABLE(macos(12.0));
@end
@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
// Weak, so the code that starts the application must hold its delegate for as long as run lasts.
@property(nullable, weak) id<NSApplicationDelegate> delegate;
// Shortcuts such as copy and paste are found through this menu, so without one they do nothing in
// text fields, even where no menu bar is shown.
@property(nullable, strong) NSMenu* mainMenu;
// The event taken last from the queue; an action can look at it to learn which click or key led to
// it.
@property(nullable, readonly, strong) NSEvent* currentEvent;
@property(getter=isActive, readonly) BOOL active;
@property(getter=isHidden, readonly) BOOL hidden;
- (NSApplicationActivationPolicy)activationPolicy API_AVAILABLE(macos(10.6));
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy API_AVAILABLE(macos(10.6));
- (void)activate API_AVAILABLE(macos(14.0));
- (void)activateIgnoringOtherApps:(BOOL)ignoreOtherApps
    API_DEPRECATED("use -activate", macos(10.0, API_TO_BE_DEPRECATED));
- (void)hide:(nullable id)sender;
- (void)unhideWithoutActivation;
- (void)run;
- (void)stop:(nullable id)sender;
- (void)postEvent:(NSEvent*)event atStart:(BOOL)atStart;
- (void)replyToApplicationShouldTerminate:(BOOL)shouldTerminate;
@end
APPKIT_EXTERN __kindof NSApplication* _Null_unspecified NSApp;

// NSApp stays nil until sharedApplication is first used, so that has to come first in a program's
// start.
NS_ASSUME_NONNULL_END
