// Stand-in for <CFNetwork/CFNetwork.h> (see Foundation/Foundation.h for what these files promise):
// the system's proxy settings and proxy auto-configuration (PAC), with the types, nullability and
// availability Apple's documentation gives them.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#define CFN_EXPORT extern "C"

CF_ASSUME_NONNULL_BEGIN

// CFProxySupport.h, macOS 10.5: the proxies to try for a URL, PAC scripts run on a run loop, and
// the keys and types of the proxy dictionaries they answer with.
typedef void (*CFProxyAutoConfigurationResultCallback)(void* client, CFArrayRef proxyList,
                                                       CFErrorRef _Nullable error);
CFN_EXPORT CFArrayRef CFNetworkCopyProxiesForURL(CFURLRef url, CFDictionaryRef proxySettings)
    API_AVAILABLE(macos(10.5));
CFN_EXPORT CFRunLoopSourceRef CFNetworkExecuteProxyAutoConfigurationScript(
    CFStringRef proxyAutoConfigurationScript, CFURLRef targetURL, CFProxyAutoConfigurationResultCallback cb,
    CFStreamClientContext* clientContext) API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeKey API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyHostNameKey API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyPortNumberKey API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyAutoConfigurationURLKey API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeNone API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeHTTP API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeHTTPS API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeSOCKS API_AVAILABLE(macos(10.5));
CFN_EXPORT const CFStringRef kCFProxyTypeAutoConfigurationURL API_AVAILABLE(macos(10.5));

// CFProxySupport.h, macOS 10.6: the system's settings and the keys of their dictionary.
CFN_EXPORT CFDictionaryRef _Nullable CFNetworkCopySystemProxySettings(void) API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesExceptionsList API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesExcludeSimpleHostnames API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPEnable API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPPort API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPProxy API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPSEnable API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPSPort API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesHTTPSProxy API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesSOCKSEnable API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesSOCKSPort API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesSOCKSProxy API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesProxyAutoConfigEnable API_AVAILABLE(macos(10.6));
CFN_EXPORT const CFStringRef kCFNetworkProxiesProxyAutoDiscoveryEnable API_AVAILABLE(macos(10.6));

// CFProxySupport.h, macOS 10.7: a PAC script carried in the settings themselves.
CFN_EXPORT const CFStringRef kCFProxyTypeAutoConfigurationJavaScript API_AVAILABLE(macos(10.7));
CFN_EXPORT const CFStringRef kCFProxyAutoConfigurationJavaScriptKey API_AVAILABLE(macos(10.7));

CF_ASSUME_NONNULL_END
