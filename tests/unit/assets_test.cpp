#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "page/assets.hpp"
#include "page/protocol.hpp"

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
  const AssetResponse page = RespondWithAsset("/"), runtime = RespondWithAsset(kRuntimePath);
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

// The page's scripts spell the protocol's names as the native side does: a name that drifted apart
// would leave calls unanswered, or the panel waiting on a ready call it never recognises.
TEST(Assets, ThePageSpellsTheProtocolAsTheNativeSide) {
  const Asset* runtime = FindAsset(kRuntimePath);
  ASSERT_NE(runtime, nullptr);
  std::map<std::string, std::string> names;  // runtime.js's `const NAME = "value";`
  const std::string text(runtime->Bytes);
  const std::regex constant(R"re(^const ([A-Z_]+) = "([^"]*)";$)re", std::regex::multiline);
  for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) names[(*m)[1]] = (*m)[2];
  const std::map<std::string, std::string_view> want = {{"MESSAGE_HANDLER", kMessageHandler},
                                                        {"EVENT_NAME", kEventName},
                                                        {"CALL_PATH", kCallPath},
                                                        {"EVENTS_PATH", kEventsPath},
                                                        {"READY_METHOD", kReadyMethod}};
  for (const auto& [name, value] : want) EXPECT_EQ(names[name], value) << name;
  EXPECT_TRUE(std::string_view(runtime->Path).starts_with(kShellPrefix.substr(1)));

  // The panel's script takes the runtime module from where it is served, and qualifies each method
  // as the service's table does.
  const Asset* app = FindAsset("/app.js");
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app->Bytes.find("from \"" + std::string(kRuntimePath) + "\""), std::string_view::npos);
  EXPECT_NE(app->Bytes.find("`" + std::string(kServicePrefix) + "${"), std::string_view::npos);
}

}  // namespace
}  // namespace orvik::page
