/*
 * Checks how a redirect is followed or refused, and how a URL is reduced to the origin it belongs
 * to. Each redirect case gives NextHop the hop just made, a status, a target and a home origin,
 * then looks at the next hop or at the error. Refusals turn on the target's scheme and, where a
 * body would travel on, on whether the target's origin equals home.
 */
#include <gtest/gtest.h>

#include "core/url.hpp"

namespace orvik::http {
namespace {

TEST(Redirects, EachHopByOneRule) {
  const std::string_view password = R"({"password":"pw"})";
  const Hop get{.Url = "https://a.example/x", .Method = "GET"};
  const Hop post{.Url = "https://a.example/login", .Method = "POST", .Body = password};
  const Hop plain{.Url = "http://a.example/x", .Method = "GET"};
  // Written with its port, as OriginOf writes it: an https URL without one gets :443.
  const std::string home = "https://a.example:443";
  struct Case {
    const char* why;
    Hop from;
    long status;
    std::string target;
    std::string method;  // of the next hop; "" when refused
    bool body;
  } cases[] = {
      {"elsewhere, no body", get, 302, "https://b.example/y", "GET", false},
      {"http up to https", plain, 301, "https://a.example/x", "GET", false},
      {"never https down to http", get, 302, "http://a.example/x", "", false},
      {"http and https only", get, 302, "ftp://a.example/x", "", false},
      {"not a URL at all", get, 302, "/relative/only", "", false},
      {"303: a GET, the body left behind", post, 303, "https://b.example/y", "GET", false},
      {"301 and 302 too", post, 301, "https://b.example/y", "GET", false},
      {"307 at home keeps method and body", post, 307, "https://a.example:443/again", "POST", true},
      {"308 to another port: the body stays", post, 308, "https://a.example:8443/login", "", false},
      {"307 to another scheme's origin",
       {.Url = "http://a.example/login", .Method = "POST", .Body = password},
       307,
       "https://a.example/login",
       "",
       false},
  };
  for (const auto& c : cases) {
    auto next = NextHop(c.from, c.status, c.target, c.from.Url.starts_with("http:") ? "http://a.example:80" : home);
    // An empty method stands for a refusal, so this one comparison catches a hop wrongly followed
    // as well as one wrongly refused.
    EXPECT_EQ(next ? next->Method : "", c.method) << c.why << (next ? "" : ": " + next.error().Text);
    if (next) {
      EXPECT_EQ(next->Url, c.target) << c.why;
      EXPECT_EQ(next->Body, c.body ? password : "") << c.why;
    } else {
      EXPECT_EQ(next.error().Net, NetFailure::Redirect) << c.why;
    }
  }
  EXPECT_EQ(OriginOf("HTTPS://A.Example/x?y"), "https://a.example:443");
  EXPECT_EQ(OriginOf("no url"), "");
}

// A link-local address names a host on one interface: the zone id is part of the origin.
TEST(Redirects, ZoneIdsMakeOrigins) {
  struct Case {
    std::string url, origin;
  } cases[] = {
      {"https://[fe80::1%eth0]:8443/x", "https://[fe80::1%25eth0]:8443"},
      {"https://[FE80::1%25eth0]:8443/", "https://[fe80::1%25eth0]:8443"},  // as written in a URL
      {"https://[fe80::1%lo]:8443/x", "https://[fe80::1%25lo]:8443"},
      {"https://[fe80::1]:8443/x", "https://[fe80::1]:8443"},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginOf(c.url), c.origin) << c.url;

  const std::string_view password = R"({"password":"pw"})";
  const Hop post{.Url = "https://[fe80::1%eth0]:8443/login", .Method = "POST", .Body = password};
  const std::string home = OriginOf(post.Url);
  EXPECT_FALSE(NextHop(post, 307, "https://[fe80::1%lo]:8443/login", home)) << "another interface";
  EXPECT_FALSE(NextHop(post, 307, "https://[fe80::1]:8443/login", home)) << "no interface named";
  auto same = NextHop(post, 307, "https://[fe80::1%25eth0]:8443/again", home);
  ASSERT_TRUE(same) << same.error().Text;
  EXPECT_EQ(same->Body, password);
}

}  // namespace
}  // namespace orvik::http
