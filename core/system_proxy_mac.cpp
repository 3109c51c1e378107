// The system's proxy settings on a Mac, read through CFNetwork, and its proxy auto-configuration
// (PAC): a file's text fetched by our own client (pac.hpp), and run by CFNetwork on this thread's
// run loop. What to make of them is systemProxyFor's (proxy.cpp), the same rule that is tested
// everywhere.
#include <CFNetwork/CFNetwork.h>
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/handle.hpp"
#include "core/pac.hpp"
#include "core/proxy.hpp"
#include "core/text.hpp"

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

// One PAC run, shared by this thread and CFNetwork's callback through the context's retain and
// release: CFNetwork may keep a run's source, and its context with it, past our wait, so that an
// answer arriving after the limit finds the run alive instead of a stack frame long gone.
struct PacRun {
  std::atomic<int> refs{1};
  bool done = false;  // the callback's, which runs on this thread's run loop
  std::vector<SystemProxy> proxies;
  std::string error;
};

void* retainRun(void* info) {
  static_cast<PacRun*>(info)->refs.fetch_add(1, std::memory_order_relaxed);
  return info;
}

void releaseRun(void* info) {
  auto* run = static_cast<PacRun*>(info);
  if (run->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete run;
}

void onPacAnswer(void* client, CFArrayRef proxies, CFErrorRef error) {
  auto& run = *static_cast<PacRun*>(client);
  run.done = true;
  if (error) {
    Owned<CFStringRef> why(CFErrorCopyDescription(error));
    run.error = text(why.get());
  } else {
    eachProxy(proxies, [&](CFDictionaryRef p) { run.proxies.push_back(entryOf(p)); });
  }
  // The wait ends now, not at its next time-out.
  CFRunLoopStop(CFRunLoopGetCurrent());
}

// A run loop mode of this file's own, so that nothing else scheduled on the thread runs meanwhile.
CFStringRef pacMode() {
  static const CFStringRef mode = CFStringCreateWithCString(nullptr, "orvik.pac", kCFStringEncodingUTF8);
  return mode;
}

// One PAC run at a time in the whole process, from adding its source to taking it away: CFNetwork's
// runs are not safe side by side (Chromium's net/proxy_resolution/proxy_resolver_apple.cc holds one
// lock around the same steps). A turn is waited for until the deadline, and a stop ends the wait.
class PacTurns {
 public:
  bool take(std::chrono::steady_clock::time_point deadline, const StopToken& stop) {
    StopCallback wake(stop, [this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, deadline, [&] { return !busy_ || stop.StopRequested(); }) || stop.StopRequested())
      return false;
    busy_ = true;
    return true;
  }
  void give() {
    {
      std::lock_guard lock(mu_);
      busy_ = false;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool busy_ = false;
};

PacTurns& pacTurns() {
  static PacTurns turns;
  return turns;
}

// The PAC files' texts, fetched by our own client: CFNetwork would fetch a file over plain http
// inside the app, where App Transport Security may refuse it (a company's PAC file usually is one).
PacTexts& pacTexts() {
  static PacTexts texts;
  return texts;
}

Error late(const StopToken& stop, const std::string& what) {
  return Fail(stop.StopRequested() ? "请求已取消" : what + " 没有及时给出结果");
}

// Runs a PAC script (`what` names it) for `target` on this thread's run loop, until it answers,
// `deadline` passes or `stop` is requested.
Result<std::vector<SystemProxy>> runScript(std::string_view script, CFURLRef target, const std::string& what,
                                           std::chrono::steady_clock::time_point deadline, const StopToken& stop) {
  const std::string utf8 = ReplaceInvalidUtf8(script);
  Owned<CFStringRef> code(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                  static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
  if (!code) return std::unexpected(Fail(what + " 读不了"));
  if (!pacTurns().take(deadline, stop)) return std::unexpected(late(stop, what));
  struct Turn {
    ~Turn() { pacTurns().give(); }
  } turn;

  Handle<PacRun, releaseRun> run(new PacRun);
  CFStreamClientContext context{
      .version = 0, .info = run.get(), .retain = &retainRun, .release = &releaseRun, .copyDescription = nullptr};
  Owned<CFRunLoopSourceRef> pac(
      CFNetworkExecuteProxyAutoConfigurationScript(code.get(), target, &onPacAnswer, &context));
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
    for (auto now = std::chrono::steady_clock::now(); !run->done && !stop.StopRequested() && now < deadline;
         now = std::chrono::steady_clock::now())
      CFRunLoopRunInMode(pacMode(), std::chrono::duration<double>(deadline - now).count(), true);
  }
  // Invalidating ends a run still under way and takes the sources off the run loop.
  CFRunLoopSourceInvalidate(pac.get());
  if (wake) CFRunLoopSourceInvalidate(wake.get());
  if (!run->done) return std::unexpected(late(stop, what));
  if (!run->error.empty()) return std::unexpected(Fail(fmt::format("{} 出错了（{}）", what, run->error)));
  return std::move(run->proxies);
}

// The PAC file at `url` (its text fetched, or kept from a while ago) run for `target`.
Result<std::vector<SystemProxy>> runPacFile(const std::string& url, CFURLRef target,
                                            std::chrono::steady_clock::time_point deadline, const StopToken& stop) {
  const std::string what = "PAC 文件 " + url;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::unexpected(late(stop, what));
  auto script = pacTexts().get(url, left, stop);
  if (!script) return std::unexpected(Fail(fmt::format("{} 取不到：{}", what, script.error().Text)));
  return runScript(*script, target, what, deadline, stop);
}

// Runs one PAC entry of CFNetwork's list: a file by its URL, or a script the settings carry.
Result<std::vector<SystemProxy>> runPac(CFDictionaryRef entry, CFURLRef target,
                                        std::chrono::steady_clock::time_point deadline, const StopToken& stop) {
  if (isType(entry, kCFProxyTypeAutoConfigurationURL)) {
    auto url = static_cast<CFURLRef>(valueOf(entry, kCFProxyAutoConfigurationURLKey));
    if (!url) return std::unexpected(Fail("系统设置里的 PAC 文件没有地址"));
    return runPacFile(text(CFURLGetString(url)), target, deadline, stop);
  }
  CFTypeRef script = valueOf(entry, kCFProxyAutoConfigurationJavaScriptKey);
  if (!isA(script, CFStringGetTypeID())) return std::unexpected(Fail("系统设置里的 PAC 脚本是空的"));
  return runScript(text(script), target, "系统设置里的 PAC 脚本", deadline, stop);
}

std::chrono::steady_clock::time_point pacDeadline(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(limit, kAutoConfigLimit);
}

// CFNetwork's list for `target` under `settings`, with each PAC entry replaced by its answer.
AutoConfigAnswer autoConfigFor(CFURLRef target, CFDictionaryRef settings, std::chrono::milliseconds limit,
                               const StopToken& stop) {
  const auto deadline = pacDeadline(limit);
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

Owned<CFURLRef> cfUrl(std::string_view url) {
  return Owned<CFURLRef>(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(url.data()),
                                              static_cast<CFIndex>(url.size()), kCFStringEncodingUTF8, nullptr));
}

}  // namespace

ProxyChoice systemProxy(std::string_view url, std::chrono::milliseconds limit, StopToken stop) {
  Owned<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
  if (!settings) return {};
  return systemProxyFor(url, readSettings(settings.get()), [&]() -> AutoConfigAnswer {
    auto target = cfUrl(url);
    if (!target) return {.Failure = "CFNetwork 读不了请求的地址"};
    return autoConfigFor(target.get(), settings.get(), limit, stop);
  });
}

std::optional<SystemProxySettings> ReadSystemProxySettings() {
  Owned<CFDictionaryRef> settings(CFNetworkCopySystemProxySettings());
  if (!settings) return std::nullopt;
  return readSettings(settings.get());
}

AutoConfigAnswer RunPacFile(const std::string& pacUrl, std::string_view url, std::chrono::milliseconds limit,
                            StopToken stop) {
  auto target = cfUrl(url);
  if (!target) return {.Failure = "CFNetwork 读不了请求的地址"};
  auto proxies = runPacFile(pacUrl, target.get(), pacDeadline(limit), stop);
  if (!proxies) return {.Failure = proxies.error().Text};
  return {.Proxies = std::move(*proxies)};
}

}  // namespace orvik::http
