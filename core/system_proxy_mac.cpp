// The system's proxy settings on a Mac, read through CFNetwork, and its proxy auto-configuration
// run on this thread's run loop. What to make of them is systemProxyFor's (proxy.cpp), the same
// rule that is tested everywhere.
#include <CFNetwork/CFNetwork.h>
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/handle.hpp"
#include "core/proxy.hpp"

namespace orvik::http {
namespace {

// A Core Foundation object owned here (the Create and Copy rules).
template <class Ref>
using Owned = Handle<std::remove_pointer_t<Ref>, CFRelease>;

// A PAC file gets this long at most (and never more than what is left of the request's limit).
constexpr std::chrono::seconds kAutoConfigLimit{10};

bool isA(CFTypeRef v, CFTypeID type) { return v && CFGetTypeID(v) == type; }

std::string text(CFTypeRef v) {
  if (!isA(v, CFStringGetTypeID())) return "";
  auto s = static_cast<CFStringRef>(v);
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
  std::string out(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8)) return "";
  out.resize(std::strlen(out.c_str()));
  return out;
}

long number(CFTypeRef v) {
  int64_t n = 0;
  if (!isA(v, CFNumberGetTypeID()) || !CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n)) return 0;
  return static_cast<long>(n);
}

CFTypeRef valueOf(CFDictionaryRef d, CFStringRef key) { return CFDictionaryGetValue(d, key); }

SystemProxySettings readSettings(CFDictionaryRef d) {
  auto server = [d](CFStringRef enable, CFStringRef host, CFStringRef port,
                    SystemProxy::Kind kind) -> std::optional<SystemProxy> {
    if (number(valueOf(d, enable)) == 0) return std::nullopt;
    return SystemProxy{.Type = kind, .Host = text(valueOf(d, host)), .Port = number(valueOf(d, port))};
  };
  using enum SystemProxy::Kind;
  SystemProxySettings s{
      .Http = server(kCFNetworkProxiesHTTPEnable, kCFNetworkProxiesHTTPProxy, kCFNetworkProxiesHTTPPort, Http),
      .Https = server(kCFNetworkProxiesHTTPSEnable, kCFNetworkProxiesHTTPSProxy, kCFNetworkProxiesHTTPSPort, Https),
      .Socks = server(kCFNetworkProxiesSOCKSEnable, kCFNetworkProxiesSOCKSProxy, kCFNetworkProxiesSOCKSPort, Socks),
      .ExcludeSimpleHostnames = number(valueOf(d, kCFNetworkProxiesExcludeSimpleHostnames)) != 0,
      .AutoConfig = number(valueOf(d, kCFNetworkProxiesProxyAutoConfigEnable)) != 0 ||
                    number(valueOf(d, kCFNetworkProxiesProxyAutoDiscoveryEnable)) != 0,
  };
  if (CFTypeRef list = valueOf(d, kCFNetworkProxiesExceptionsList); isA(list, CFArrayGetTypeID())) {
    auto a = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0, n = CFArrayGetCount(a); i < n; ++i) s.Exceptions.push_back(text(CFArrayGetValueAtIndex(a, i)));
  }
  return s;
}

bool isType(CFDictionaryRef proxy, CFStringRef type) {
  CFTypeRef t = valueOf(proxy, kCFProxyTypeKey);
  return t && CFEqual(t, type);
}

SystemProxy entryOf(CFDictionaryRef proxy) {
  using enum SystemProxy::Kind;
  const SystemProxy::Kind kind = isType(proxy, kCFProxyTypeNone)    ? Direct
                                 : isType(proxy, kCFProxyTypeHTTP)  ? Http
                                 : isType(proxy, kCFProxyTypeHTTPS) ? Https
                                 : isType(proxy, kCFProxyTypeSOCKS) ? Socks
                                                                    : Other;
  return {.Type = kind,
          .Host = text(valueOf(proxy, kCFProxyHostNameKey)),
          .Port = number(valueOf(proxy, kCFProxyPortNumberKey))};
}

// The proxy dictionaries of a list CFNetwork hands out, one by one.
template <class Fn>
void eachProxy(CFArrayRef list, Fn fn) {
  for (CFIndex i = 0, n = list ? CFArrayGetCount(list) : 0; i < n; ++i)
    if (CFTypeRef item = CFArrayGetValueAtIndex(list, i); isA(item, CFDictionaryGetTypeID()))
      fn(static_cast<CFDictionaryRef>(item));
}

// One PAC evaluation: its answer arrives on this thread's run loop.
struct PacRun {
  bool done = false;
  std::vector<SystemProxy> proxies;
  std::string error;
};

void onPacAnswer(void* client, CFArrayRef proxies, CFErrorRef error) {
  auto& run = *static_cast<PacRun*>(client);
  run.done = true;
  if (error) {
    Owned<CFStringRef> why(CFErrorCopyDescription(error));
    run.error = text(why.get());
  } else {
    eachProxy(proxies, [&](CFDictionaryRef p) { run.proxies.push_back(entryOf(p)); });
  }
}

// A run loop mode of this file's own, so that nothing else scheduled on the thread runs meanwhile.
CFStringRef pacMode() {
  static const CFStringRef mode = CFStringCreateWithCString(nullptr, "orvik.pac", kCFStringEncodingUTF8);
  return mode;
}

// Runs the PAC file (or script) of one entry of CFNetwork's list for `target` on this thread's run
// loop, until it answers, `deadline` passes or `stop` is requested.
Result<std::vector<SystemProxy>> runPac(CFDictionaryRef entry, CFURLRef target,
                                        std::chrono::steady_clock::time_point deadline, const StopToken& stop) {
  PacRun run;
  CFStreamClientContext context{
      .version = 0, .info = &run, .retain = nullptr, .release = nullptr, .copyDescription = nullptr};
  std::string what;
  Owned<CFRunLoopSourceRef> pac;
  if (isType(entry, kCFProxyTypeAutoConfigurationURL)) {
    auto url = static_cast<CFURLRef>(valueOf(entry, kCFProxyAutoConfigurationURLKey));
    if (!url) return std::unexpected(Fail("系统设置里的 PAC 文件没有地址"));
    what = "PAC 文件 " + text(CFURLGetString(url));
    pac.reset(CFNetworkExecuteProxyAutoConfigurationURL(url, target, &onPacAnswer, &context));
  } else {
    CFTypeRef script = valueOf(entry, kCFProxyAutoConfigurationJavaScriptKey);
    if (!isA(script, CFStringGetTypeID())) return std::unexpected(Fail("系统设置里的 PAC 脚本是空的"));
    what = "系统设置里的 PAC 脚本";
    pac.reset(
        CFNetworkExecuteProxyAutoConfigurationScript(static_cast<CFStringRef>(script), target, &onPacAnswer, &context));
  }
  if (!pac) return std::unexpected(Fail(what + " 运行不了"));

  // A stop signals this source, which ends the wait even if it comes before the loop runs.
  CFRunLoopSourceContext wakeContext{};
  wakeContext.perform = [](void*) {};
  Owned<CFRunLoopSourceRef> wake(CFRunLoopSourceCreate(nullptr, 0, &wakeContext));
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRunLoopAddSource(loop, pac.get(), pacMode());
  if (wake) CFRunLoopAddSource(loop, wake.get(), pacMode());
  {
    StopCallback onStop(stop, [&] {
      if (wake) CFRunLoopSourceSignal(wake.get());
      CFRunLoopWakeUp(loop);
    });
    for (auto now = std::chrono::steady_clock::now(); !run.done && !stop.StopRequested() && now < deadline;
         now = std::chrono::steady_clock::now())
      CFRunLoopRunInMode(pacMode(), std::chrono::duration<double>(deadline - now).count(), true);
  }
  // Invalidating ends an evaluation still under way.
  CFRunLoopSourceInvalidate(pac.get());
  if (wake) CFRunLoopSourceInvalidate(wake.get());
  if (!run.done) return std::unexpected(Fail(stop.StopRequested() ? "请求已取消" : what + " 没有及时给出结果"));
  if (!run.error.empty()) return std::unexpected(Fail(fmt::format("{} 出错了（{}）", what, run.error)));
  return run.proxies;
}

// CFNetwork's list for `target` under `settings`, with each PAC entry replaced by its answer.
AutoConfigAnswer autoConfigFor(CFURLRef target, CFDictionaryRef settings, std::chrono::milliseconds limit,
                               const StopToken& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(limit, kAutoConfigLimit);
  AutoConfigAnswer answer;
  Owned<CFArrayRef> list(CFNetworkCopyProxiesForURL(target, settings));
  eachProxy(list.get(), [&](CFDictionaryRef p) {
    if (!isType(p, kCFProxyTypeAutoConfigurationURL) && !isType(p, kCFProxyTypeAutoConfigurationJavaScript)) {
      answer.Proxies.push_back(entryOf(p));
    } else if (auto proxies = runPac(p, target, deadline, stop)) {
      answer.Proxies.insert(answer.Proxies.end(), proxies->begin(), proxies->end());
    } else if (answer.Failure.empty()) {
      answer.Failure = proxies.error().Text;
    }
  });
  return answer;
}

}  // namespace

ProxyChoice systemProxy(std::string_view url, std::chrono::milliseconds limit, StopToken stop) {
  Owned<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
  if (!settings) return {};
  return systemProxyFor(url, readSettings(settings.get()), [&]() -> AutoConfigAnswer {
    Owned<CFURLRef> target(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.data()),
                                                static_cast<CFIndex>(url.size()), kCFStringEncodingUTF8, nullptr));
    if (!target) return {.Failure = "CFNetwork 读不了请求的地址"};
    return autoConfigFor(target.get(), settings.get(), limit, stop);
  });
}

}  // namespace orvik::http
