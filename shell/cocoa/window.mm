// The panel window: a borderless panel that takes the keyboard without needing the application to
// be active, over a blurred backdrop, showing our page from the embedded assets, with the page
// bridge as a message handler with reply.
#include "page/protocol.hpp"
#include "shell/cocoa/cocoa_native.h"

using namespace orvik::shell;
namespace page = orvik::page;

namespace {

constexpr unsigned short kEscapeKey = 53;  // kVK_Escape

// While an input method composes (pinyin, for one), Escape belongs to it.
bool composing(NSWindow* window) {
  NSResponder* focused = window.firstResponder;
  return [focused respondsToSelector:@selector(hasMarkedText)] && [(id<NSTextInputClient>)focused hasMarkedText];
}

// WebKit has no public switch for its own background; the private one is reached by key-value
// coding, and only where the object answers to it: a renamed setter then costs the blur, never an
// exception at launch.
bool drawsBackgroundSettable(id object) {
  return [object respondsToSelector:NSSelectorFromString(@"setDrawsBackground:")] ||
         [object respondsToSelector:NSSelectorFromString(@"_setDrawsBackground:")];
}

}  // namespace

// A non-activating panel becomes key even when macOS 14 turns our activation down. Borderless, it
// must say it can.
@interface OrvikPanel : NSPanel
@end

@implementation OrvikPanel
- (BOOL)canBecomeKeyWindow {
  return YES;
}
// Should AppKit not consult the hidden main menu for a panel of an inactive application, the
// editing keys still find it.
- (BOOL)performKeyEquivalent:(NSEvent*)event {
  return [super performKeyEquivalent:event] || [NSApp.mainMenu performKeyEquivalent:event];
}
@end

// The web view's context menu, without "Reload": the page is loaded once. WebKit declares the item
// identifiers' names only privately; the identifier itself is this text.
@interface OrvikWebView : WKWebView
@end

@implementation OrvikWebView
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  for (NSInteger i = menu.numberOfItems - 1; i >= 0; --i)
    if ([[menu itemAtIndex:i].identifier isEqualToString:@"WKMenuItemIdentifierReload"]) [menu removeItemAtIndex:i];
  [super willOpenMenu:menu withEvent:event];
}
@end

@interface OrvikPanelDelegate : NSObject <NSWindowDelegate, OrvikWindowPart>
@end

@implementation OrvikPanelDelegate
@synthesize owner;
- (BOOL)windowShouldClose:(NSWindow*)sender {
  if (native::Window* w = self.owner) w->events.CloseRequested();
  return NO;  // the shell decides; AppKit never closes the window
}
// Escape is taken before the page sees it, so that it never depends on WebKit handing an unused key
// back up the responder chain.
- (void)windowDidBecomeKey:(NSNotification*)notification {
  native::Window* w = self.owner;
  if (!w) return;
  if (!w->keyMonitor)
    w->keyMonitor = [NSEvent addLocalMonitorForEventsMatchingMask:NSEventMaskKeyDown
                                                          handler:^NSEvent* _Nullable(NSEvent* event) {
                                                            if (event.window != w->window ||
                                                                event.keyCode != kEscapeKey || composing(w->window))
                                                              return event;
                                                            return w->events.EscapePressed() ? nil : event;
                                                          }];
  w->events.FocusGained();
}
- (void)windowDidResignKey:(NSNotification*)notification {
  native::Window* w = self.owner;
  if (!w) return;
  if (w->keyMonitor) [NSEvent removeMonitor:w->keyMonitor];
  w->keyMonitor = nil;
  w->events.FocusLost();
}
@end

// Serves orvik://app/… from the embedded page.
@interface OrvikSchemeHandler : NSObject <WKURLSchemeHandler>
@end

@implementation OrvikSchemeHandler
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  if (!page::IsOurPage(page::PageOriginOf(native::str(url.absoluteString)))) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorNoPermissionsToReadFile
                                           userInfo:nil]];
    return;
  }
  const std::string path = native::str(url.path);
  const page::AssetResponse r = page::RespondWithAsset(path.empty() ? "/" : path);
  NSMutableDictionary<NSString*, NSString*>* headers = [NSMutableDictionary new];
  for (const page::Header& h : r.Headers) headers[native::ns(h.Name)] = native::ns(h.Value);
  [task didReceiveResponse:[[NSHTTPURLResponse alloc] initWithURL:url
                                                       statusCode:r.Status
                                                      HTTPVersion:@"HTTP/1.1"
                                                     headerFields:headers]];
  // The bytes are compiled in: lent, not copied.
  [task didReceiveData:[NSData dataWithBytesNoCopy:const_cast<char*>(r.Body.data())
                                            length:r.Body.size()
                                      freeWhenDone:NO]];
  [task didFinish];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}
@end

// The page's calls, with the sending frame's origin for the core to judge. WebKit wants every reply
// handler called once; the core answers every call.
@interface OrvikBridgeHandler : NSObject <WKScriptMessageHandlerWithReply, OrvikWindowPart>
@end

@implementation OrvikBridgeHandler
@synthesize owner;
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler {
  void (^reply)(id, NSString*) = replyHandler;
  // Never (nil, nil), which the page would take for a success.
  Answer answer([reply](page::Reply response) {
    if (response) reply(native::nsText(*response), nil);
    else reply(nil, native::nsText(response.error()));  // the promise rejects with this message
  });
  native::Window* w = self.owner;
  if (!w) return;  // the window is going: the answer, dropped, tells the page
  WKSecurityOrigin* origin = message.frameInfo.securityOrigin;
  const std::string scheme = native::str(origin.protocol), host = native::str(origin.host);
  std::string request;
  if ([message.body isKindOfClass:[NSString class]]) request = native::str((NSString*)message.body);
  w->events.MessageArrived({scheme, host, bool(message.frameInfo.isMainFrame)}, std::move(request), std::move(answer));
}
@end

// Our page only: no navigation elsewhere, no new windows.
@interface OrvikNavigation : NSObject <WKNavigationDelegate, WKUIDelegate, OrvikWindowPart>
@end

@implementation OrvikNavigation
@synthesize owner;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  const bool ours = page::IsOurPage(page::PageOriginOf(native::str(action.request.URL.absoluteString)));
  decisionHandler(ours ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  if (native::Window* w = self.owner) w->events.PageLoaded();
}
// The page's process ended (it crashed or the system reclaimed it); the panel is blank now.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  if (native::Window* w = self.owner) w->events.PageGone();
}
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  return nil;
}
@end

namespace orvik::shell::native {

// Nothing reaches the core from a window that goes: its observers are detached before it is ordered
// out (which would report the keyboard lost).
void destroy(Window* w) {
  if (w->keyMonitor) [NSEvent removeMonitor:w->keyMonitor];
  w->keyMonitor = nil;
  w->window.delegate = nil;
  w->view.navigationDelegate = nil;
  w->view.UIDelegate = nil;
  [w->content removeScriptMessageHandlerForName:ns(page::kMessageHandler) contentWorld:WKContentWorld.pageWorld];
  for (id<OrvikWindowPart> part : w->parts) part.owner = nullptr;
  [w->window orderOut:nil];
  delete w;
}

Ptr<Window> createWindow(App& app, const WindowSettings& s, const std::string& start, WindowEvents events) {
  Ptr<Window> w(new Window{.events = std::move(events), .alwaysOnTop = s.AlwaysOnTop});
  const NSRect frame = NSMakeRect(0, 0, s.Width, s.Height);
  OrvikPanel* panel =
      [[OrvikPanel alloc] initWithContentRect:frame
                                    styleMask:NSWindowStyleMaskBorderless | NSWindowStyleMaskNonactivatingPanel
                                      backing:NSBackingStoreBuffered
                                        defer:NO];
  panel.title = ns(s.Title) ?: @"";
  panel.releasedWhenClosed = NO;
  panel.hidesOnDeactivate = NO;  // the shell alone decides when it hides
  panel.level = s.AlwaysOnTop ? NSFloatingWindowLevel : NSNormalWindowLevel;
  // Shown on the Space the member is on, over a full-screen application too; no Mission Control
  // entry, no place in the Cmd-` cycle.
  panel.collectionBehavior = NSWindowCollectionBehaviorMoveToActiveSpace |
                             NSWindowCollectionBehaviorFullScreenAuxiliary | NSWindowCollectionBehaviorTransient |
                             NSWindowCollectionBehaviorIgnoresCycle;
  OrvikPanelDelegate* delegate = [OrvikPanelDelegate new];
  delegate.owner = w.get();
  panel.delegate = delegate;
  w->window = panel;
  w->parts.push_back(delegate);

  NSView* content = [[NSView alloc] initWithFrame:frame];
  if (s.Transparent) {
    panel.opaque = NO;
    panel.backgroundColor = NSColor.clearColor;
    NSVisualEffectView* blur = [[NSVisualEffectView alloc] initWithFrame:frame];
    blur.blendingMode = NSVisualEffectBlendingModeBehindWindow;
    blur.state = NSVisualEffectStateActive;  // blurred even while the application is not active
    blur.material = NSVisualEffectMaterialPopover;
    blur.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    [content addSubview:blur];
  }

  WKWebViewConfiguration* config = [WKWebViewConfiguration new];
  // We keep no settings, so neither does the page: no cookies or storage on disk.
  config.websiteDataStore = [WKWebsiteDataStore nonPersistentDataStore];
  OrvikSchemeHandler* scheme = [OrvikSchemeHandler new];
  [config setURLSchemeHandler:scheme forURLScheme:ns(page::kPageScheme)];
  reached(app, "web context made");
  OrvikBridgeHandler* bridge = [OrvikBridgeHandler new];
  bridge.owner = w.get();
  w->content = config.userContentController;
  [w->content addScriptMessageHandlerWithReply:bridge
                                  contentWorld:WKContentWorld.pageWorld
                                          name:ns(page::kMessageHandler)];
  // No background of its own, so the blur shows through the page's translucent colours; on the
  // configuration, so that the first paint is already transparent.
  const bool clearConfig = s.Transparent && drawsBackgroundSettable(config);
  if (clearConfig) [config setValue:@NO forKey:@"drawsBackground"];
  OrvikWebView* view = [[OrvikWebView alloc] initWithFrame:frame configuration:config];
  if (s.Transparent && !clearConfig && drawsBackgroundSettable(view)) [view setValue:@NO forKey:@"drawsBackground"];
  OrvikNavigation* navigation = [OrvikNavigation new];
  navigation.owner = w.get();
  view.navigationDelegate = navigation;
  view.UIDelegate = navigation;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  [content addSubview:view];
  panel.contentView = content;
  w->view = view;
  w->scheme = scheme;
  w->parts.push_back(bridge);
  w->parts.push_back(navigation);
  w->start = [NSURL URLWithString:ns(start) ?: @""];
  reload(*w);
  return w;
}

void reload(Window& w) {
  w.problem.hidden = YES;
  w.view.hidden = NO;
  if (w.start) [w.view loadRequest:[NSURLRequest requestWithURL:w.start]];
}

void showProblem(Window& w, const std::string& text) {
  if (!w.problem) {
    const NSRect page = w.view.frame;
    w.problem = [NSTextField wrappingLabelWithString:@""];
    w.problem.frame = NSMakeRect(page.origin.x + 24, page.origin.y + 24, page.size.width - 48, page.size.height - 48);
    w.problem.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    [w.window.contentView addSubview:w.problem];
  }
  w.problem.stringValue = nsText(text);
  w.problem.hidden = NO;
  w.view.hidden = YES;
}

void show(Window& w) {
  if (NSApp.hidden) [NSApp unhideWithoutActivation];  // hidden by hide() below
  // The panel takes the keyboard without it, but its folder dialog needs the application active.
  // From macOS 14 -activate only asks and may be turned down; -activateIgnoringOtherApps: still
  // activates (electron/electron#40570 went back to it for the same reason).
  [NSApp activateIgnoringOtherApps:YES];
  if (w.alwaysOnTop) w.window.level = NSPopUpMenuWindowLevel;
  [w.window makeKeyAndOrderFront:nil];
  [w.window orderFrontRegardless];
  [w.window makeFirstResponder:w.view];
}

void hide(Window& w) {
  const bool hadKeyboard = w.window.keyWindow;
  [w.window orderOut:nil];
  // Hiding the application hands the keyboard back to the one the member was in; a panel that
  // lost the keyboard to another application just goes.
  if (hadKeyboard && NSApp.active) [NSApp hide:nil];
}

void moveTo(Window& w, Point at) { [w.window setFrameTopLeftPoint:NSMakePoint(at.X, screensTop() - at.Y)]; }

void center(Window& w) { [w.window center]; }

void evaluate(Window& w, const std::string& script) {
  if (NSString* text = ns(script)) [w.view evaluateJavaScript:text completionHandler:nil];
}

}  // namespace orvik::shell::native
