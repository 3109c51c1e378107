#include "core/proxy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/text.hpp"
#include "core/url.hpp"

namespace orvik::http {
namespace {

std::string firstSet(const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "";
}

// Where a request goes, its host without an IPv6 address's brackets.
std::optional<UrlTarget> parseTarget(std::string_view url) {
  auto t = ParseUrl(url);
  if (t && t->Host.size() >= 2 && t->Host.front() == '[') t->Host = t->Host.substr(1, t->Host.size() - 2);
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

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "localhost." || host.ends_with(".localhost")) return true;
  auto ip = parseIp(host);
  if (!ip) return false;
  if (ip->bits == 32) return ip->bytes[0] == 127;
  static const Ip v6loop = *parseIp("::1");
  return samePrefix(*ip, v6loop, 128);
}

// Whether one NO_PROXY entry covers the target.
bool entryMatches(std::string entry, const UrlTarget& t) {
  if (auto slash = entry.find('/'); slash != std::string::npos) {
    auto net = parseIp(entry.substr(0, slash));
    auto host = parseIp(t.Host);
    char* end = nullptr;
    long bits = std::strtol(entry.c_str() + slash + 1, &end, 10);
    return net && host && *end == '\0' && samePrefix(*net, *host, static_cast<int>(bits));
  }
  if (auto ip = parseIp(entry)) {
    auto host = parseIp(t.Host);
    return host && samePrefix(*ip, *host, ip->bits);
  }
  std::string port;
  if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(']') == std::string::npos) {
    port = entry.substr(colon + 1);
    entry.resize(colon);
  }
  if (!port.empty() && port != t.Port) return false;
  if (entry.starts_with("*.")) entry.erase(0, 1);
  if (entry.starts_with(".")) return t.Host.ends_with(entry);
  return t.Host == entry || t.Host.ends_with("." + entry);
}

bool bypassed(const std::string& noProxy, const UrlTarget& t) {
  for (size_t pos = 0; pos <= noProxy.size();) {
    size_t comma = std::min(noProxy.find(',', pos), noProxy.size());
    std::string entry = AsciiLower(TrimSpace(std::string_view(noProxy).substr(pos, comma - pos)));
    pos = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*" || entryMatches(entry, t)) return true;
  }
  return false;
}

}  // namespace

ProxyEnv ProxyEnv::FromEnvironment() {
  return {firstSet("HTTPS_PROXY", "https_proxy"), firstSet("HTTP_PROXY", "http_proxy"),
          firstSet("NO_PROXY", "no_proxy")};
}

std::string proxyFor(std::string_view url, const ProxyEnv& env) {
  auto t = parseTarget(url);
  if (!t || isLoopback(t->Host) || bypassed(env.NoProxy, *t)) return "";
  const std::string& proxy = t->Scheme == "https" ? env.Https : t->Scheme == "http" ? env.Http : std::string();
  if (proxy.empty() || proxy.find("://") != std::string::npos) return proxy;
  return "http://" + proxy;  // a bare "host:port" means a plain HTTP proxy
}

}  // namespace orvik::http
