#include <gtest/gtest.h>

#include "core/proxy.hpp"

namespace orvik::http {
namespace {

TEST(Proxy, ChoosesByTheDocumentedRule) {
  const ProxyEnv env{.Https = "http://sp:3128",
                     .Http = "hp:8080",
                     .NoProxy = " internal.corp, .svc.local ,10.0.0.0/8,192.168.1.7, api.example.com:8443 "};
  struct Case {
    const char* url;
    const char* want;
    const char* why;
  } cases[] = {
      {"https://cloud.example.com/x", "http://sp:3128", "https uses the https proxy"},
      {"http://cloud.example.com/x", "http://hp:8080", "http uses the http proxy; a bare host:port is http"},
      {"https://internal.corp/", "", "no-proxy name"},
      {"https://a.b.internal.corp/", "", "its subdomains too"},
      {"https://notinternal.corp/", "http://sp:3128", "a suffix must start at a dot"},
      {"https://svc.local/", "http://sp:3128", "a leading dot: subdomains only"},
      {"https://x.svc.local/", "", "a leading dot matches subdomains"},
      {"https://10.2.3.4:8443/", "", "CIDR range"},
      {"https://11.2.3.4/", "http://sp:3128", "outside the range"},
      {"https://192.168.1.7/", "", "single address"},
      {"https://api.example.com:8443/", "", "name with the listed port"},
      {"https://api.example.com/", "http://sp:3128", "same name, other port"},
      {"https://INTERNAL.CORP/", "", "host names ignore case"},
      {"https://127.0.0.1:9/", "", "loopback is never proxied"},
      {"https://127.8.9.10/", "", "all of 127/8"},
      {"https://localhost:5/", "", "localhost"},
      {"https://[::1]:5/", "", "IPv6 loopback"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyFor(c.url, env), c.want) << c.why << ": " << c.url;
}

TEST(Proxy, EmptyOrStarMeansDirect) {
  EXPECT_EQ(proxyFor("https://x.com/", {}), "");
  EXPECT_EQ(proxyFor("https://x.com/", {.Https = "http://p:1", .NoProxy = "*"}), "");
  EXPECT_EQ(proxyFor("https://x.com/", {.Http = "http://p:1"}), "") << "http proxy is not used for https";
}

TEST(Proxy, UpperCaseVariablesWin) {
  setenv("HTTPS_PROXY", "http://upper:1", 1);
  setenv("https_proxy", "http://lower:1", 1);
  setenv("HTTP_PROXY", "http://upper-http:1", 1);
  unsetenv("http_proxy");
  setenv("no_proxy", "skip.me", 1);
  unsetenv("NO_PROXY");
  auto env = ProxyEnv::FromEnvironment();
  EXPECT_EQ(env.Https, "http://upper:1");
  EXPECT_EQ(env.Http, "http://upper-http:1");
  EXPECT_EQ(env.NoProxy, "skip.me");
  for (auto name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "no_proxy"}) unsetenv(name);
}

}  // namespace
}  // namespace orvik::http
