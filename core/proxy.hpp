#pragma once
// Which proxy, if any, a request goes through, decided from the environment by one rule:
//   https URLs: HTTPS_PROXY, else https_proxy;  http URLs: HTTP_PROXY, else http_proxy;
//   NO_PROXY, else no_proxy: comma-separated host names (matching the name and its subdomains;
//   a leading "." or "*." matches subdomains only), optional ":port", IP addresses, CIDR ranges,
//   or "*" for every host. Loopback hosts are never proxied.
#include <string>
#include <string_view>

namespace orvik::http {

struct ProxyEnv {
  std::string Https, Http, NoProxy;
  static ProxyEnv FromEnvironment();
};

// The proxy URL for `url`, or "" for a direct connection.
std::string proxyFor(std::string_view url, const ProxyEnv& env);

}  // namespace orvik::http
