#pragma once
// Which proxy, if any, a request goes through, decided afresh for each URL (each hop of a redirect
// chain on its own). The environment decides when it names a proxy; otherwise the system's own
// settings do (on a Mac those of System Settings, a PAC file included; elsewhere there are none).
// This machine is never proxied. A name with a trailing dot is the name without it.
//
// The environment's rule:
//   https URLs: HTTPS_PROXY, else https_proxy;  http URLs: HTTP_PROXY, else http_proxy;
//   NO_PROXY, else no_proxy: comma-separated host names (matching the name and its subdomains;
//   a leading "." or "*." matches subdomains only), optional ":port", IP addresses, CIDR ranges,
//   or "*" for every host.
// The system's rule: with proxy auto-configuration on (a PAC URL, or its discovery), the first
// proxy of its answer that libcurl can use, or direct; otherwise direct for simple host names (when
// so set) and for the exceptions, else the proxy set for the URL's scheme, else the SOCKS proxy.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stop.hpp"

namespace orvik::http {

struct ProxyEnv {
  std::string Https, Http, NoProxy;
  // The variables the proxies were read from, to name in messages.
  std::string HttpsName = "HTTPS_PROXY", HttpName = "HTTP_PROXY";
  static ProxyEnv FromEnvironment();
  // A terminal launch that names a proxy gets the environment's rule alone.
  bool NamesProxy() const { return !Https.empty() || !Http.empty(); }
};

// One proxy as the system names it: in its settings, or in the list it answers for a URL.
struct SystemProxy {
  enum class Kind { Direct, Http, Https, Socks, Other };
  Kind Type = Kind::Direct;
  std::string Host;
  long Port = 0;
};

// The system's proxy settings (on a Mac, CFNetworkCopySystemProxySettings).
struct SystemProxySettings {
  std::optional<SystemProxy> Http, Https, Socks;  // the proxies switched on
  // Host patterns that go direct: "*" stands for any run of characters, a leading "." for "*.";
  // addresses and ranges ("169.254/16", missing parts zero); each with an optional ":port".
  std::vector<std::string> Exceptions;
  bool ExcludeSimpleHostnames = false;  // names without a dot go direct
  bool AutoConfig = false;              // a PAC file, or its discovery, decides alone
};

// What the proxy auto-configuration answered for one URL: the proxies to try, in order, and why
// a PAC file could not be used, if one could not.
struct AutoConfigAnswer {
  std::vector<SystemProxy> Proxies;
  std::string Failure;
};

struct ProxyChoice {
  std::string Proxy;  // libcurl's proxy URL; "" for a direct connection
  std::string Note;   // why a direct connection was made against the system's settings
  std::string From;   // the environment variable that named the proxy; "" for the system's settings
};

// The proxy for `url` by the environment's rule.
ProxyChoice proxyFor(std::string_view url, const ProxyEnv& env);

// The system's rule for `url`; `autoConfig` is asked only when the settings call for it.
ProxyChoice systemProxyFor(std::string_view url, const SystemProxySettings& settings,
                           const std::function<AutoConfigAnswer()>& autoConfig);

// The system's own choice for `url`: on a Mac from its settings, a PAC file evaluated within
// `limit` and given up at once on `stop`; direct elsewhere.
ProxyChoice systemProxy(std::string_view url, std::chrono::milliseconds limit, StopToken stop);

// The proxy for one request: the environment's rule when it names a proxy, else the system's.
ProxyChoice chooseProxy(std::string_view url, const ProxyEnv& env, std::chrono::milliseconds limit, StopToken stop);

// What the system's settings are now: none where there are none to read (elsewhere than on a Mac).
std::optional<SystemProxySettings> ReadSystemProxySettings();
// The PAC file at `pacUrl` (its text fetched by our own client, or kept from a few minutes ago) run by
// the system for `url`, within `limit` (10 s at most) and given up at once on `stop`: on a Mac, as
// the system's settings would have it run; elsewhere there is nothing to run it.
AutoConfigAnswer RunPacFile(const std::string& pacUrl, std::string_view url, std::chrono::milliseconds limit,
                            StopToken stop);

}  // namespace orvik::http
