// Stand-in declarations of the WebKit API the macOS backend uses (see Cocoa/Cocoa.h).
#pragma once
#include <Cocoa/Cocoa.h>

// The declarations below name some of these classes before their interfaces appear.
// WKWindowFeatures gets no interface here, so it can only be passed along as a pointer.
@class WKWebView, WKWebViewConfiguration, WKUserContentController, WKNavigationAction, WKWindowFeatures;

@interface WKSecurityOrigin : NSObject
@property(readonly, copy) NSString* protocol;
@property(readonly, copy) NSString* host;
@property(readonly) NSInteger port;
@end

@interface WKFrameInfo : NSObject
@property(readonly, getter=isMainFrame) BOOL mainFrame;
// The origin of this frame itself; in a subframe it can differ from the origin of the page around
// it.
@property(readonly) WKSecurityOrigin* securityOrigin;
@end

@interface WKScriptMessage : NSObject
@property(readonly) id body;
@property(readonly) WKFrameInfo* frameInfo;
@property(readonly, copy) NSString* name;
@end

@interface WKContentWorld : NSObject
+ (WKContentWorld*)pageWorld;
@end

@protocol WKScriptMessageHandlerWithReply <NSObject>
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler;
// The reply handler may be kept and called later, once. A non-nil errorMessage rejects the page's
// promise; otherwise reply resolves it.
@end

@interface WKUserContentController : NSObject
- (void)addScriptMessageHandlerWithReply:(id<WKScriptMessageHandlerWithReply>)handler
                            contentWorld:(WKContentWorld*)world
                                    name:(NSString*)name;
@end

@protocol WKURLSchemeTask <NSObject>
@property(readonly) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
// A task takes its response first, then its data in one or more chunks, then didFinish;
// didFailWithError ends it instead. Calling a task that has ended or been stopped raises an
// exception.
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task;
@end

@interface WKWebViewConfiguration : NSObject
@property(strong) WKUserContentController* userContentController;
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)handler forURLScheme:(NSString*)scheme;
@end

typedef NS_ENUM(NSInteger, WKNavigationActionPolicy){WKNavigationActionPolicyCancel = 0, WKNavigationActionPolicyAllow = 1};

@interface WKNavigationAction : NSObject
@property(readonly, copy) NSURLRequest* request;
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
// The decision handler must be called exactly once, at once or later.
@end

@protocol WKUIDelegate <NSObject>
@optional
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features;
// Returning nil opens no window. A view that is returned must be made with the configuration
// passed in.
@end

@interface WKWebView : NSView
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration;
// Both delegates are weak: whoever sets them must keep them alive, or the view goes on without
// them.
@property(weak) id<WKNavigationDelegate> navigationDelegate;
@property(weak) id<WKUIDelegate> UIDelegate;
- (id)loadRequest:(NSURLRequest*)request;
- (void)evaluateJavaScript:(NSString*)javaScriptString completionHandler:(void (^)(id result, NSError* error))completionHandler;
@end
