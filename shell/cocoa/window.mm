// The panel window: borderless but able to take the keyboard, over a blurred backdrop, showing our
// page from the embedded assets, with the page bridge as a message handler with reply.
#include "cocoa_native.h"

using namespace orvik::shell;

// Borderless windows cannot become key unless they say so; Escape arrives as cancelOperation:.
@interface OrvikPanel : NSWindow
@property(assign) native::Window* owner;
@end

@implementation OrvikPanel
- (BOOL)canBecomeKeyWindow {
  return YES;
}
- (void)cancelOperation:(id)sender {
  EscapePressed(self.owner->core);
}
@end

@interface OrvikPanelDelegate : NSObject <NSWindowDelegate>
@property(assign) native::Window* owner;
@end

@implementation OrvikPanelDelegate
- (BOOL)windowShouldClose:(NSWindow*)sender {
  CloseRequested(self.owner->core);
  return NO;  // the shell decides; AppKit never closes the window
}
- (void)windowDidResignKey:(id)notification {
  FocusLost(self.owner->core);
}
@end

// Serves orvik://app/… from the embedded page.
@interface OrvikSchemeHandler : NSObject <WKURLSchemeHandler>
@end

@implementation OrvikSchemeHandler
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  if (!IsOurPage(OriginOf(native::str(url.absoluteString)))) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain code:NSURLErrorNoPermissionsToReadFile userInfo:nil]];
    return;
  }
  const std::string path = native::str(url.path);
  const AssetResponse r = RespondWithAsset(path.empty() ? "/" : path);
  NSMutableDictionary<NSString*, NSString*>* headers = [NSMutableDictionary new];
  for (const Header& h : r.Headers) headers[native::ns(h.Name)] = native::ns(h.Value);
  [task didReceiveResponse:[[NSHTTPURLResponse alloc] initWithURL:url
                                                        statusCode:r.Status
                                                       HTTPVersion:@"HTTP/1.1"
                                                      headerFields:headers]];
  // The bytes are compiled in: lent, not copied.
  [task didReceiveData:[NSData dataWithBytesNoCopy:const_cast<char*>(r.Body.data()) length:r.Body.size() freeWhenDone:NO]];
  [task didFinish];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}
@end

namespace {

// One call's way back to the page. WebKit wants every reply handler called: destroyed unanswered
// (the program is ending), it says so.
struct PendingReply {
  void (^reply)(id, NSString*);
  ~PendingReply() {
    if (reply) reply(nil, @"Orvik 正在退出");
  }
  void send(const std::string& text) {
    auto r = reply;
    reply = nil;
    r(native::ns(text), nil);
  }
};

}  // namespace

// The page's calls, with the sending frame's origin for the core to judge.
@interface OrvikBridgeHandler : NSObject <WKScriptMessageHandlerWithReply>
@property(assign) native::Window* owner;
@end

@implementation OrvikBridgeHandler
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler {
  WKSecurityOrigin* origin = message.frameInfo.securityOrigin;
  const std::string scheme = native::str(origin.protocol), host = native::str(origin.host);
  std::string request;
  if ([message.body isKindOfClass:[NSString class]]) request = native::str((NSString*)message.body);
  auto pending = std::make_shared<PendingReply>();
  pending->reply = replyHandler;
  MessageArrived(self.owner->core, {scheme, host, bool(message.frameInfo.isMainFrame)}, std::move(request),
                 [pending](std::string response) { pending->send(response); });
}
@end

// Our page only: no navigation elsewhere, no new windows.
@interface OrvikNavigation : NSObject <WKNavigationDelegate, WKUIDelegate>
@end

@implementation OrvikNavigation
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  const bool ours = IsOurPage(OriginOf(native::str(action.request.URL.absoluteString)));
  decisionHandler(ours ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  return nil;
}
@end

namespace orvik::shell::native {

void destroy(Window* w) {
  [w->window orderOut:nil];
  delete w;
}

Ptr<Window> createWindow(App&, shell::Window& core, const std::string& start) {
  const WindowSettings& s = core.settings;
  Ptr<Window> w(new Window{.core = core});
  const NSRect frame = NSMakeRect(0, 0, s.Width, s.Height);
  OrvikPanel* panel = [[OrvikPanel alloc] initWithContentRect:frame
                                                    styleMask:NSWindowStyleMaskBorderless
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO];
  panel.owner = w.get();
  panel.title = ns(s.Title);
  panel.releasedWhenClosed = NO;
  panel.level = s.AlwaysOnTop ? NSFloatingWindowLevel : NSNormalWindowLevel;
  OrvikPanelDelegate* delegate = [OrvikPanelDelegate new];
  delegate.owner = w.get();
  panel.delegate = delegate;
  w->window = panel;
  w->helpers.push_back(delegate);

  NSView* content = [[NSView alloc] initWithFrame:frame];
  if (s.Transparent) {
    panel.opaque = NO;
    panel.backgroundColor = [NSColor clearColor];
    NSVisualEffectView* blur = [[NSVisualEffectView alloc] initWithFrame:frame];
    blur.blendingMode = NSVisualEffectBlendingModeBehindWindow;
    blur.state = NSVisualEffectStateActive;  // blurred even while the application is not active
    blur.material = NSVisualEffectMaterialPopover;
    blur.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    [content addSubview:blur];
  }

  WKWebViewConfiguration* config = [WKWebViewConfiguration new];
  OrvikSchemeHandler* scheme = [OrvikSchemeHandler new];
  [config setURLSchemeHandler:scheme forURLScheme:ns(kPageScheme)];
  OrvikBridgeHandler* bridge = [OrvikBridgeHandler new];
  bridge.owner = w.get();
  [config.userContentController addScriptMessageHandlerWithReply:bridge contentWorld:[WKContentWorld pageWorld] name:@"orvik"];
  // No background of its own, so the blur shows through the page's translucent colours; set on the
  // configuration so that the first paint is already transparent.
  if (s.Transparent) [config setValue:[NSNumber numberWithBool:NO] forKey:@"drawsBackground"];
  WKWebView* view = [[WKWebView alloc] initWithFrame:frame configuration:config];
  OrvikNavigation* navigation = [OrvikNavigation new];
  view.navigationDelegate = navigation;
  view.UIDelegate = navigation;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  [content addSubview:view];
  panel.contentView = content;
  w->view = view;
  w->helpers.push_back(scheme);
  w->helpers.push_back(bridge);
  w->helpers.push_back(navigation);
  [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:ns(start)]]];
  return w;
}

void show(Window& w) {
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
  if (w.core.settings.AlwaysOnTop) w.window.level = NSPopUpMenuWindowLevel;
  [w.window makeKeyAndOrderFront:nil];
  [w.window orderFrontRegardless];
}

void hide(Window& w) { [w.window orderOut:nil]; }

void moveTo(Window& w, Point at) { [w.window setFrameTopLeftPoint:NSMakePoint(at.X, screensTop() - at.Y)]; }

void center(Window& w) { [w.window center]; }

void evaluate(Window& w, const std::string& script) { [w.view evaluateJavaScript:ns(script) completionHandler:nil]; }

}  // namespace orvik::shell::native
