#include "core/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/url.hpp"

namespace orvik::http {
namespace {

// The value of the first of the two variables that is set, and its name (the first's when neither is).
std::pair<std::string, std::string> firstSet(const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (const char* v = std::getenv(name); v && *v) return {v, name};
  return {"", upper};
}

// "example.com." is "example.com" (the root's empty label written out).
std::string_view withoutRootDot(std::string_view name) {
  if (name.size() > 1 && name.ends_with('.')) name.remove_suffix(1);
  return name;
}

// Where a request goes, its host without an IPv6 address's brackets or a trailing dot.
std::optional<UrlTarget> parseTarget(std::string_view url) {
  auto t = ParseUrl(url);
  if (t && t->Host.size() >= 2 && t->Host.front() == '[') t->Host = t->Host.substr(1, t->Host.size() - 2);
  if (t) t->Host = std::string(withoutRootDot(t->Host));
  return t;
}

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped), with its family's bit length.
struct Ip {
  std::array<unsigned char, 16> bytes{};
  int bits = 0;
};

std::optional<Ip> parseIp(const std::string& s) {
  Ip ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) {
    ip.bits = 32;
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
    ip.bits = 128;
    return ip;
  }
  return std::nullopt;
}

bool samePrefix(const Ip& a, const Ip& b, int bits) {
  if (a.bits != b.bits || bits < 0 || bits > a.bits) return false;
  int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a.bytes.data(), b.bytes.data(), whole) != 0) return false;
  if (rest == 0) return true;
  unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool isLoopback(const std::string& host) { return IsThisMachine(host) || host.ends_with(".localhost"); }

// Whether an address range ("10.0.0.0/8"; an IPv4 network may leave out its zero parts, as in
// "169.254/16") holds the host.
bool inRange(std::string_view range, const std::string& host) {
  const size_t slash = range.find('/');
  std::string net(range.substr(0, slash));
  if (net.find_first_not_of("0123456789.") == std::string::npos)
    while (std::count(net.begin(), net.end(), '.') < 3) net += ".0";
  const std::string bits(range.substr(slash + 1));
  char* end = nullptr;
  const long n = std::strtol(bits.c_str(), &end, 10);
  auto a = parseIp(net), h = parseIp(host);
  return a && h && !bits.empty() && *end == '\0' && samePrefix(*a, *h, static_cast<int>(n));
}

// An entry's host and port: "[v6]:port", "name:port", or a host alone (an IPv6 address among them).
std::pair<std::string, std::string> splitPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    if (const size_t close = entry.find(']'); close != std::string_view::npos) {
      const std::string_view rest = entry.substr(close + 1);
      return {std::string(entry.substr(1, close - 1)), std::string(rest.starts_with(':') ? rest.substr(1) : "")};
    }
  }
  const size_t colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos)
    return {std::string(entry.substr(0, colon)), std::string(entry.substr(colon + 1))};
  return {std::string(entry), ""};
}

// Whether one entry of a list of hosts that go direct covers the target: a range, an address or
// a name (matched by the list's own `nameRule`), each but a range with an optional port.
template <class NameRule>
bool entryMatches(std::string_view entry, const UrlTarget& t, NameRule nameRule) {
  if (entry.find('/') != std::string_view::npos) return inRange(entry, t.Host);
  auto [written, port] = splitPort(entry);
  const std::string host(withoutRootDot(written));
  if (host.empty() || (!port.empty() && port != t.Port)) return false;
  if (auto ip = parseIp(host)) {
    auto h = parseIp(t.Host);
    return h && samePrefix(*ip, *h, ip->bits);
  }
  return nameRule(std::string_view(host));
}

bool bypassed(const std::string& noProxy, const UrlTarget& t) {
  // A name matches itself and its subdomains; a leading "." or "*." its subdomains only.
  auto byName = [&](std::string_view name) {
    if (name.starts_with("*.")) name.remove_prefix(1);
    if (name.starts_with(".")) return t.Host.ends_with(name);
    return t.Host == name || (t.Host.ends_with(name) && t.Host[t.Host.size() - name.size() - 1] == '.');
  };
  for (size_t pos = 0; pos <= noProxy.size();) {
    size_t comma = std::min(noProxy.find(',', pos), noProxy.size());
    std::string entry = AsciiLower(TrimSpace(std::string_view(noProxy).substr(pos, comma - pos)));
    pos = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*" || entryMatches(entry, t, byName)) return true;
  }
  return false;
}

// Whether `text` matches `pattern`, where "*" stands for any run of characters.
bool globMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of('*', p) == std::string_view::npos;
}

bool excepted(const std::vector<std::string>& exceptions, const UrlTarget& t) {
  auto byPattern = [&](std::string_view name) {
    if (!name.starts_with(".")) return globMatches(name, t.Host);
    std::string pattern = "*";
    return globMatches(pattern.append(name), t.Host);
  };
  return std::any_of(exceptions.begin(), exceptions.end(), [&](const std::string& e) {
    const std::string entry = AsciiLower(TrimSpace(e));
    return !entry.empty() && entryMatches(entry, t, byPattern);
  });
}

// A name without a dot that is no address ("intranet").
bool isSimpleHostname(const std::string& host) { return host.find('.') == std::string::npos && !parseIp(host); }

// libcurl's URL for a proxy the system names; "" when libcurl cannot use it.
std::string proxyUrl(const SystemProxy& p) {
  using enum SystemProxy::Kind;
  // The system's "HTTPS proxy" is the one for https URLs, spoken to in plain HTTP (CONNECT). A
  // SOCKS proxy gets the host name, not an address, as an HTTP proxy does.
  const char* scheme = p.Type == Http || p.Type == Https ? "http" : p.Type == Socks ? "socks5h" : nullptr;
  std::string_view host = p.Host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  constexpr std::string_view kHostBytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:";
  if (!scheme || host.empty() || host.find_first_not_of(kHostBytes) != std::string_view::npos || p.Port <= 0 ||
      p.Port > 65535)
    return "";
  const bool v6 = host.find(':') != std::string_view::npos;
  return fmt::format("{}://{}{}{}:{}", scheme, v6 ? "[" : "", host, v6 ? "]" : "", p.Port);
}

// The first entry of an ordered list that says "direct" or names a proxy libcurl can use.
std::string firstUsable(const std::vector<SystemProxy>& proxies) {
  for (const auto& p : proxies) {
    if (p.Type == SystemProxy::Kind::Direct) return "";
    if (auto url = proxyUrl(p); !url.empty()) return url;
  }
  return "";
}

}  // namespace

ProxyEnv ProxyEnv::FromEnvironment() {
  ProxyEnv env;
  std::tie(env.Https, env.HttpsName) = firstSet("HTTPS_PROXY", "https_proxy");
  std::tie(env.Http, env.HttpName) = firstSet("HTTP_PROXY", "http_proxy");
  env.NoProxy = firstSet("NO_PROXY", "no_proxy").first;
  return env;
}

ProxyChoice proxyFor(std::string_view url, const ProxyEnv& env) {
  auto t = parseTarget(url);
  if (!t || isLoopback(t->Host) || bypassed(env.NoProxy, *t) || (t->Scheme != "https" && t->Scheme != "http"))
    return {};
  const bool https = t->Scheme == "https";
  const std::string& proxy = https ? env.Https : env.Http;
  if (proxy.empty()) return {};
  // A bare "host:port" means a plain HTTP proxy.
  return {.Proxy = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy,
          .From = https ? env.HttpsName : env.HttpName};
}

ProxyChoice systemProxyFor(std::string_view url, const SystemProxySettings& settings,
                           const std::function<AutoConfigAnswer()>& autoConfig) {
  auto t = parseTarget(url);
  if (!t || isLoopback(t->Host)) return {};
  if (settings.AutoConfig) {
    // The exceptions do not apply: System Settings leaves every decision to the PAC file.
    const AutoConfigAnswer answer = autoConfig();
    std::string proxy = firstUsable(answer.Proxies);
    if (proxy.empty() && !answer.Failure.empty())
      return {.Note = "系统的代理自动配置（PAC）没有用上，所以直接连接：" + answer.Failure};
    return {.Proxy = std::move(proxy)};
  }
  if ((settings.ExcludeSimpleHostnames && isSimpleHostname(t->Host)) || excepted(settings.Exceptions, *t)) return {};
  // The proxy set for the URL's scheme, else the SOCKS proxy.
  std::vector<SystemProxy> manual;
  for (const auto* p : {t->Scheme == "https" ? &settings.Https : &settings.Http, &settings.Socks})
    if (*p) manual.push_back(**p);
  return {.Proxy = firstUsable(manual)};
}

ProxyChoice chooseProxy(std::string_view url, const ProxyEnv& env, std::chrono::milliseconds limit, StopToken stop) {
  if (env.NamesProxy()) return proxyFor(url, env);
  return systemProxy(url, limit, std::move(stop));
}

#ifndef __APPLE__
ProxyChoice systemProxy(std::string_view, std::chrono::milliseconds, StopToken) { return {}; }
std::optional<SystemProxySettings> ReadSystemProxySettings() { return std::nullopt; }
AutoConfigAnswer RunPacFile(const std::string&, std::string_view, std::chrono::milliseconds, StopToken) {
  return {.Failure = "这个系统不运行 PAC 文件"};
}
#endif

}  // namespace orvik::http
