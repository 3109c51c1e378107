// The panel window: borderless but able to take the keyboard, over a blurred backdrop, showing our
// page from the embedded assets, with the page bridge as a message handler with reply.
#include "assets.hpp"
#include "cocoa_shell.hpp"

using namespace orvik::shell;

namespace {

bool fromOurPage(NSURL* url) {
  return url && [url.scheme isEqualToString:ns(kScheme)] && [url.host isEqualToString:ns(kHost)];
}

}  // namespace

// Borderless windows cannot become key unless they say so; Escape arrives as cancelOperation:.
@interface OrvikPanel : NSWindow
@property(assign) Window* owner;
@end

@implementation OrvikPanel
- (BOOL)canBecomeKeyWindow {
  return YES;
}
- (void)cancelOperation:(id)sender {
  if (self.owner->settings.HideOnEscape) [self orderOut:nil];
}
@end

@interface OrvikPanelDelegate : NSObject <NSWindowDelegate>
@property(assign) Window* owner;
@end

@implementation OrvikPanelDelegate
- (BOOL)windowShouldClose:(NSWindow*)sender {
  for (auto& hook : self.owner->closing)
    if (hook()) return NO;  // cancelled: no later hook, the window stays
  return YES;
}
- (void)windowDidResignKey:(id)notification {
  if (self.owner->settings.HideOnFocusLost && !self.owner->dialogOpen) [self.owner->window orderOut:nil];
}
@end

// Serves orvik://app/… from the embedded page; the bridge itself never goes through a request.
@interface OrvikSchemeHandler : NSObject <WKURLSchemeHandler>
@end

@implementation OrvikSchemeHandler
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  const Asset* asset = fromOurPage(url) ? FindAsset(str(url.path).empty() ? "/" : str(url.path)) : nullptr;
  if (!asset || str(url.path) == kCallPath) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain code:NSURLErrorFileDoesNotExist userInfo:nil]];
    return;
  }
  NSString* keys[] = {@"Content-Type", @"Content-Security-Policy", @"Cache-Control"};
  NSString* values[] = {ns(std::string(asset->ContentType)),
                        @"default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                        @"connect-src 'self'; object-src 'none'; base-uri 'none'; frame-src 'none'",
                        @"no-store"};
  NSDictionary* headers = [NSDictionary dictionaryWithObjects:values forKeys:keys count:3];
  [task didReceiveResponse:[[NSHTTPURLResponse alloc] initWithURL:url statusCode:200 HTTPVersion:@"HTTP/1.1" headerFields:headers]];
  [task didReceiveData:[NSData dataWithBytes:asset->Bytes.data() length:asset->Bytes.size()]];
  [task didFinish];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}
@end

// The page's calls: only from our page's main frame; each runs on a worker of its own, and the
// reply goes back on the main thread.
@interface OrvikBridgeHandler : NSObject <WKScriptMessageHandlerWithReply>
@property(assign) const Bridge* service;
@end

@implementation OrvikBridgeHandler
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler {
  WKSecurityOrigin* origin = message.frameInfo.securityOrigin;
  if (!message.frameInfo.isMainFrame || ![origin.protocol isEqualToString:ns(kScheme)] ||
      ![origin.host isEqualToString:ns(kHost)] || ![message.body isKindOfClass:[NSString class]]) {
    replyHandler(nil, @"refused");
    return;
  }
  std::string request = str((NSString*)message.body);
  const Bridge* service = self.service;
  spawn([service, request, replyHandler] {
    auto response = std::make_shared<std::string>(service->Handle(request));
    dispatch_async(dispatch_get_main_queue(), ^{
      replyHandler(ns(*response), nil);
    });
  });
}
@end

// Our page only: no navigation elsewhere, no new windows.
@interface OrvikNavigation : NSObject <WKNavigationDelegate, WKUIDelegate>
@end

@implementation OrvikNavigation
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  decisionHandler(fromOurPage(action.request.URL) ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  return nil;
}
@end

namespace orvik::shell {

Window* CreateWindow(Desktop& app, const WindowSettings& settings) {
  auto& w = *app.windows.emplace_back(std::make_unique<Window>(Window{.app = &app, .settings = settings}));
  const NSRect frame = NSMakeRect(0, 0, settings.Width, settings.Height);
  OrvikPanel* panel = [[OrvikPanel alloc] initWithContentRect:frame
                                                    styleMask:NSWindowStyleMaskBorderless
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO];
  panel.owner = &w;
  panel.title = ns(settings.Title);
  panel.releasedWhenClosed = NO;
  panel.level = settings.AlwaysOnTop ? NSFloatingWindowLevel : 0;
  OrvikPanelDelegate* delegate = [OrvikPanelDelegate new];
  delegate.owner = &w;
  panel.delegate = delegate;
  w.window = panel;
  w.helpers.push_back(delegate);

  NSView* content = [[NSView alloc] initWithFrame:frame];
  if (settings.Transparent) {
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
  [config setURLSchemeHandler:scheme forURLScheme:ns(kScheme)];
  OrvikBridgeHandler* bridge = [OrvikBridgeHandler new];
  bridge.service = app.service;
  [config.userContentController addScriptMessageHandlerWithReply:bridge contentWorld:[WKContentWorld pageWorld] name:@"orvik"];
  // No background of its own, so the blur shows through the page's translucent colours; set on the
  // configuration so that the first paint is already transparent.
  if (settings.Transparent) [config setValue:[NSNumber numberWithBool:NO] forKey:@"drawsBackground"];
  WKWebView* view = [[WKWebView alloc] initWithFrame:frame configuration:config];
  OrvikNavigation* navigation = [OrvikNavigation new];
  view.navigationDelegate = navigation;
  view.UIDelegate = navigation;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  [content addSubview:view];
  panel.contentView = content;
  w.view = view;
  w.helpers.push_back(scheme);
  w.helpers.push_back(bridge);
  w.helpers.push_back(navigation);

  const std::string start = std::string(kScheme) + "://" + kHost + settings.StartUrl;
  [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:ns(start)]]];
  if (!settings.Hidden) [panel makeKeyAndOrderFront:nil];
  return &w;
}

void OnClosing(Window& window, std::function<bool()> hook) { window.closing.push_back(std::move(hook)); }

void Hide(Window& window) {
  runOnUi([&] { [window.window orderOut:nil]; });
}

}  // namespace orvik::shell
