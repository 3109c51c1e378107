#include <gtest/gtest.h>

#include "core/proxy.hpp"

namespace orvik::http {
namespace {

TEST(Proxy, ChoosesByTheDocumentedRule) {
  const ProxyEnv env{.Https = "http://sp:3128",
                     .Http = "hp:8080",
                     .NoProxy =
                         " internal.corp, .svc.local ,10.0.0.0/8,192.168.1.7, api.example.com:8443, "
                         "172.16.0.5:8443, [2001:db8::7]:443, rooted.example. "};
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
      {"https://172.16.0.5:8443/", "", "address with the listed port"},
      {"https://172.16.0.5/", "http://sp:3128", "same address, other port"},
      {"https://[2001:db8::7]/", "", "IPv6 address in brackets, with its port"},
      {"https://127.0.0.1:9/", "", "loopback is never proxied"},
      {"https://127.8.9.10/", "", "all of 127/8"},
      {"https://localhost:5/", "", "localhost"},
      {"https://[::1]:5/", "", "IPv6 loopback"},
      {"https://[::ffff:127.0.0.1]/", "", "loopback as an IPv4-mapped address"},
      {"https://[::ffff:10.0.0.1]/", "http://sp:3128", "another mapped address is no loopback"},
      {"https://internal.corp./", "", "a trailing dot on the host: the same name"},
      {"https://cloud.example.com./", "http://sp:3128", "and proxied like it"},
      {"https://rooted.example/", "", "a trailing dot in the list: the same name"},
      {"https://a.rooted.example./", "", "its subdomains, dotted or not"},
      {"https://localhost./", "", "localhost with its dot"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyFor(c.url, env).Proxy, c.want) << c.why << ": " << c.url;
  EXPECT_EQ(proxyFor("https://cloud.example.com/", env).From, "HTTPS_PROXY") << "named for the messages";
  EXPECT_EQ(proxyFor("http://cloud.example.com/", env).From, "HTTP_PROXY");
}

TEST(Proxy, EmptyOrStarMeansDirect) {
  EXPECT_EQ(proxyFor("https://x.com/", {}).Proxy, "");
  EXPECT_EQ(proxyFor("https://x.com/", {.Https = "http://p:1", .NoProxy = "*"}).Proxy, "");
  EXPECT_EQ(proxyFor("https://x.com/", {.Http = "http://p:1"}).Proxy, "") << "http proxy is not used for https";
}

TEST(Proxy, TheEnvironmentDecidesWhenItNamesAProxy) {
  EXPECT_TRUE(ProxyEnv{.Http = "http://p:1"}.NamesProxy()) << "even one for the other scheme";
  EXPECT_FALSE(ProxyEnv{.NoProxy = "*"}.NamesProxy()) << "an exception list alone names no proxy";
  EXPECT_EQ(chooseProxy("https://x.com/", {.Https = "http://p:1"}, {}, {}).Proxy, "http://p:1");
  EXPECT_EQ(chooseProxy("https://x.com/", {.Http = "http://p:1"}, {}, {}).Proxy, "") << "no fallback to the system's";
}

// The system's settings as a Mac keeps them; its PAC answers are played by hand.
TEST(SystemProxy, ManualSettingsByTheSystemsRule) {
  using enum SystemProxy::Kind;
  const SystemProxySettings manual{
      .Http = SystemProxy{Http, "hp", 8080},
      .Https = SystemProxy{Https, "sp", 3128},
      .Socks = SystemProxy{Socks, "socks", 1080},
      .Exceptions = {"*.local", " 169.254/16", "build*.example.com", ".svc", "api.example.com:8443", "10.1.2.3",
                     "fe80::/10", "", "*.Corp.Example"},
      .ExcludeSimpleHostnames = true,
  };
  struct Case {
    const char* url;
    const char* want;
    const char* why;
  } cases[] = {
      {"https://cloud.example.com/x", "http://sp:3128", "https: the HTTPS proxy, spoken to in plain HTTP"},
      {"http://cloud.example.com/x", "http://hp:8080", "http: the HTTP proxy"},
      {"https://printer.local/", "", "a wildcard exception"},
      {"https://local/", "", "a simple host name"},
      {"https://a.b.local/", "", "a wildcard spans dots"},
      {"https://169.254.7.1/", "", "a range with its zero parts left out"},
      {"https://169.255.0.1/", "http://sp:3128", "outside that range"},
      {"https://build42.example.com/", "", "a wildcard inside a name"},
      {"https://example.com/", "http://sp:3128", "a name is no exception for its parent"},
      {"https://x.svc/", "", "a leading dot stands for *."},
      {"https://api.example.com:8443/", "", "name with the listed port"},
      {"https://api.example.com/", "http://sp:3128", "same name, other port"},
      {"https://10.1.2.3:9/", "", "an address, any port"},
      {"https://[fe80::1]/", "", "an IPv6 range"},
      {"https://git.corp.example/", "", "exceptions ignore case"},
      {"https://intranet/", "", "simple host names go direct when so set"},
      {"https://127.0.0.1/", "", "loopback"},
      {"https://localhost:9/", "", "loopback by name"},
      {"https://[::1]/", "", "IPv6 loopback"},
      {"https://printer.local./", "", "a trailing dot on the host"},
  };
  auto noPac = []() -> AutoConfigAnswer {
    ADD_FAILURE() << "no PAC is asked for without proxy auto-configuration";
    return {};
  };
  for (const auto& c : cases) EXPECT_EQ(systemProxyFor(c.url, manual, noPac).Proxy, c.want) << c.why << ": " << c.url;

  const char* const cloud = "https://cloud.example.com/";
  auto https = [](const char* host, long port) { return SystemProxySettings{.Https = SystemProxy{Https, host, port}}; };
  struct Variant {
    SystemProxySettings settings;
    const char* url;
    const char* want;
    const char* why;
  } variants[] = {
      {{.Socks = SystemProxy{Socks, "socks", 1080}}, cloud, "socks5h://socks:1080", "SOCKS for any scheme"},
      {https("2001:db8::1", 3128), cloud, "http://[2001:db8::1]:3128", "an IPv6 proxy in brackets"},
      {https("[2001:db8::1]", 3128), cloud, "http://[2001:db8::1]:3128", "and once only"},
      {https("user@sp", 3128), cloud, "", "a host that would read as more than a host"},
      {https("sp", 3128), "https://intranet/", "http://sp:3128", "simple host names proxied unless so set"},
      {{.Http = SystemProxy{Http, "hp", 8080}}, cloud, "", "the HTTP proxy is not for https"},
      {{.Https = SystemProxy{Https, "sp", 3128}, .Exceptions = {"*"}}, cloud, "", "\"*\" excepts every host"},
      {{.Https = SystemProxy{Https, "sp", 0}, .Socks = SystemProxy{Socks, "s", 1}}, cloud, "socks5h://s:1", "no port"},
  };
  for (const auto& v : variants) EXPECT_EQ(systemProxyFor(v.url, v.settings, noPac).Proxy, v.want) << v.why;
}

TEST(SystemProxy, AutoConfigurationDecidesAlone) {
  using enum SystemProxy::Kind;
  const SystemProxySettings pac{.Https = SystemProxy{Https, "manual", 1},
                                .Exceptions = {"*.local"},
                                .ExcludeSimpleHostnames = true,
                                .AutoConfig = true};
  struct Case {
    std::vector<SystemProxy> proxies;
    std::string failure;
    const char* want;
    bool note;
    const char* why;
  } cases[] = {
      {{{Direct}}, "", "", false, "DIRECT"},
      {{{Http, "p1", 8080}, {Http, "p2", 8080}}, "", "http://p1:8080", false, "the first of the list"},
      {{{Other, "ftp", 21}, {Https, "p2", 443}}, "", "http://p2:443", false, "an FTP proxy is passed over"},
      {{{Socks, "s", 1080}, {Http, "p", 8080}}, "", "socks5h://s:1080", false, "in the order given"},
      {{{Http, "", 8080}, {Direct}, {Http, "p", 8080}}, "", "", false, "DIRECT before the next usable proxy"},
      {{}, "", "", false, "an empty answer: direct"},
      {{}, "取不到 PAC 文件", "", true, "a PAC that failed: direct, and why"},
      {{{Direct}}, "取不到 PAC 文件", "", true, "direct after a failed PAC keeps why"},
      {{{Http, "p", 8080}}, "取不到 PAC 文件", "http://p:8080", false, "a proxy after a failed PAC"},
  };
  for (const auto& c : cases) {
    for (const char* url : {"https://printer.local/", "https://intranet/", "https://cloud.example.com/"}) {
      int asked = 0;
      auto choice = systemProxyFor(url, pac, [&] {
        ++asked;
        return AutoConfigAnswer{c.proxies, c.failure};
      });
      EXPECT_EQ(asked, 1) << c.why;
      EXPECT_EQ(choice.Proxy, c.want) << c.why << ", the exceptions and simple names left to the PAC: " << url;
      EXPECT_EQ(choice.Note, c.note ? "系统的代理自动配置（PAC）没有用上，所以直接连接：" + c.failure : "") << c.why;
    }
  }
  auto loopback = systemProxyFor("https://127.0.0.1:8/", pac, [] {
    ADD_FAILURE() << "loopback needs no PAC";
    return AutoConfigAnswer{{{Http, "p", 1}}};
  });
  EXPECT_EQ(loopback.Proxy, "");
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
  EXPECT_EQ(env.HttpsName, "HTTPS_PROXY");
  unsetenv("HTTPS_PROXY");
  EXPECT_EQ(ProxyEnv::FromEnvironment().HttpsName, "https_proxy") << "the variable read is the one named";
  for (auto name : {"https_proxy", "HTTP_PROXY", "no_proxy"}) unsetenv(name);
}

}  // namespace
}  // namespace orvik::http
