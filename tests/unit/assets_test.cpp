#include <gtest/gtest.h>

#include <string>

#include "page/assets.hpp"

namespace orvik::page {
namespace {

TEST(Assets, OnlyOurPageIsOurs) {
  struct Case {
    const char* url;
    bool ours;
  } cases[] = {
      {"orvik://app/", true},
      {"orvik://app/index.html?x=1#y", true},
      {"orvik://app", true},
      {"orvik://app.evil/", false},  // a host that merely begins like ours
      {"orvik://evil/app/", false},
      {"orvik://user@app/", false},  // user info makes it another host
      {"orvik://app:80/", false},
      {"ORVIK://APP/", true},  // a scheme and a host are read without regard to case
      {"https://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOurPage(PageOriginOf(c.url)), c.ours) << c.url;
  EXPECT_FALSE(IsOurPage({"orvik", "app", false})) << "a frame inside our page is not our page";
}

TEST(Assets, EveryAnswerCarriesThePolicy) {
  auto header = [](const AssetResponse& r, std::string_view name) {
    for (const Header& h : r.Headers)
      if (h.Name == name) return std::string(h.Value);
    return std::string();
  };
  const AssetResponse page = RespondWithAsset("/"), runtime = RespondWithAsset("/_shell/runtime.js");
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(header(page, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.Body.find("<html"), std::string_view::npos);
  EXPECT_EQ(runtime.Status, 200);
  EXPECT_EQ(header(runtime, "Content-Type"), "text/javascript; charset=utf-8");
  for (const char* missing : {"/nope.js", "/_shell/call", "/../index.html", "index.html"}) {
    const AssetResponse r = RespondWithAsset(missing);
    EXPECT_EQ(r.Status, 404) << missing;
    EXPECT_EQ(r.Body, "") << missing;
    EXPECT_EQ(header(r, "Content-Security-Policy"), header(page, "Content-Security-Policy")) << missing;
  }
  const std::string policy = header(page, "Content-Security-Policy");
  for (const char* directive :
       {"default-src 'self'", "frame-ancestors 'none'", "form-action 'none'", "object-src 'none'"})
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
  EXPECT_EQ(header(page, "Cache-Control"), "no-store");
}

}  // namespace
}  // namespace orvik::page
