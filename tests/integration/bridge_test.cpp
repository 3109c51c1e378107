/*
 * Feeds JSON calls straight to the bridge bound to an App, with no HTTP server between, and
 * compares the text a page would get back. The first test sends calls that have to be turned away,
 * then checks that the fake cloud saw no request. The second follows text, raw JSON, empty results
 * and errors from the cloud's reply to the page's. Its order matters: the cloud queries need the
 * session made by the login before them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/app.hpp"
#include "service/app_bridge.hpp"
#include "tests/integration/cloud_fixture.hpp"

namespace orvik::test {
namespace {

// A reply as the development server sends it.
std::string framed(const page::Reply& r) {
  return r ? std::string(page::kResultHead) + *r + std::string(page::kResultTail) : page::ErrorReply(r.error());
}

// The app is declared before the bridge because BindApp takes it and members are constructed in
// the order of their declaration.
class BridgeTest : public CloudTest {
 protected:
  App app{Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}};
  page::Bridge bridge = BindApp(app);
  std::string call(const std::string& name, const std::string& args) {
    return framed(bridge.Handle(R"({"name":")" + name + R"(","args":)" + args + "}"));
  }
};

TEST_F(BridgeTest, BadCallsAreRefusedWithoutRunning) {
  // The brackets balance, so this is well-formed JSON; the 5000 levels of nesting are what gets it
  // refused as a call of the wrong format.
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  struct Case {
    std::string request, reply;
  } cases[] = {
      {R"({"name":"orvik.App.Nope","args":[]})", R"({"error":"没有这个方法：orvik.App.Nope"})"},
      {R"({"name":"Login","args":[]})", R"({"error":"没有这个方法：Login"})"},
      {R"({"name":"orvik.App.Login","args":["key","","x"]})",
       R"({"error":"orvik.App.Login 需要 4 个参数，收到 3 个"})"},
      {R"({"name":"orvik.App.Logout","args":[1]})", R"({"error":"orvik.App.Logout 需要 0 个参数，收到 1 个"})"},
      {R"({"name":"orvik.App.Login","args":[1,"","",""]})", R"({"error":"orvik.App.Login 的第 1 个参数应为文本"})"},
      {R"({"name":"orvik.App.Setup","args":["~/x","true","s1"]})",
       R"({"error":"orvik.App.Setup 的第 2 个参数应为 true 或 false"})"},
      {R"({"name":"orvik.App.Setup","args":[null,false,"s1"]})",
       R"({"error":"orvik.App.Setup 的第 1 个参数应为文本"})"},
      {R"({"name":"orvik.App.Setup","args":["~/x"]})", R"({"error":"orvik.App.Setup 需要 2 到 3 个参数，收到 1 个"})"},
      {R"({"name":"orvik.App.Setup","args":["~/x",false,"s1",1]})",
       R"({"error":"orvik.App.Setup 需要 2 到 3 个参数，收到 4 个"})"},
      // An id left out is empty; one given must be text.
      {R"({"name":"orvik.App.Setup","args":["~/x",false,null]})",
       R"({"error":"orvik.App.Setup 的第 3 个参数应为文本"})"},
      {R"({"name":"orvik.App.CancelSetup","args":[1]})", R"({"error":"orvik.App.CancelSetup 的第 1 个参数应为文本"})"},
      {R"({"name":"orvik.App.Logout"})", R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      // A member given twice: the later one counts, as in the cloud's replies.
      {R"({"name":"orvik.App.Logout","args":[],"name":"orvik.App.Nope"})",
       R"({"error":"没有这个方法：orvik.App.Nope"})"},
      {R"({"name":"orvik.App.Logout","args":[],"args":[1]})",
       R"({"error":"orvik.App.Logout 需要 0 个参数，收到 1 个"})"},
      {R"({"name":"orvik.App.Logout","args":[],"name":1})",
       R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {"not json", R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {R"({"name":"orvik.App.Login","args":)" + deep + "}",
       R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {R"({"name":"orvik.App.Login","args":[")" + std::string(page::kMaxCallBytes, 'a') + R"("]})",
       R"({"error":"调用的数据太大"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(framed(bridge.Handle(c.request)), c.reply) << c.request.substr(0, 80);
  EXPECT_TRUE(cloud.Requests().empty());
  EXPECT_EQ(call("orvik.App.Spaces", "[]"), R"({"error":"还没登录"})") << "no login happened";
  // Setup(workdir, addPath) as well as with the page's id; CancelSetup with or without one.
  EXPECT_EQ(call("orvik.App.Setup", R"(["~/x",false])"), R"({"error":"还没登录"})");
  // With no setup running and nobody logged in, cancelling still succeeds with an empty result.
  EXPECT_EQ(call("orvik.App.CancelSetup", "[]"), R"({"result":{}})");
}

TEST_F(BridgeTest, ResultsAsTextJsonOrEmpty) {
  EXPECT_EQ(call("orvik.App.Logout", "[]"), R"({"result":{}})");
  // Both members come twice: Nope gives way to Logout and [1] to []. Were the first of either
  // used, the reply would be an error.
  EXPECT_EQ(framed(bridge.Handle(R"({"name":"orvik.App.Nope","args":[1],"name":"orvik.App.Logout","args":[]})")),
            R"({"result":{}})")
      << "the later name and arguments";
  EXPECT_EQ(call("orvik.App.Quit", "[]"), R"({"result":{}})");
  auto status = nlohmann::json::parse(call("orvik.App.GetStatus", "[]"))["result"];
  EXPECT_EQ(status["platformError"], "");
  EXPECT_EQ(status["home"], home.Path());
  EXPECT_EQ(status["installed"], false);
  EXPECT_TRUE(status["session"].is_null());
  // Four members are looked at above; the count pins the whole set, so a member added to the
  // status has to be counted here too.
  EXPECT_EQ(status.size(), 6u);

  auto login = nlohmann::json::parse(
      call("orvik.App.Login", R"(["key",")" + cloud.Url() + R"(","",")" + std::string(kKey) + R"("])"));
  // Both sides are parsed, so the order of members does not matter, but an extra one would fail.
  // The key comes back as its first five characters, an ellipsis and its last four.
  EXPECT_EQ(login["result"],
            nlohmann::json::parse(R"({"server":")" + cloud.Url() +
                                  R"(","member":"ann","ns":"ann","agent":"main","maskedKey":"kyvk_…cdef"})"));

  // The byte 0xff cannot occur in UTF-8 and comes out as U+FFFD; quotes and the newline are
  // escaped for JSON, while < and > stay as they are.
  cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=a.md", {.body = "<b>\"引号\"</b>\n\xff"});
  EXPECT_EQ(call("orvik.App.Item", R"(["ann","main","doc","a.md"])"), R"({"result":"<b>\"引号\"</b>\n�"})");
  // Parsing this and writing it out again could show: z stands before a, and the 24-digit number
  // does not fit in 64 bits.
  const std::string space = R"({"z":1,"big":123456789012345678901234,"a":[]})";
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = space});
  EXPECT_EQ(call("orvik.App.Space", R"(["ann","main"])"), R"({"result":)" + space + "}") << "handed on untouched";
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[{"ns":"ann","kind":"personal"}]})"});
  // The list is taken out of its "namespaces" wrapper, and "agents", absent from the cloud's
  // entry, becomes an empty array.
  EXPECT_EQ(call("orvik.App.Spaces", "[]"), R"({"result":[{"ns":"ann","kind":"personal","agents":[]}]})");
  EXPECT_EQ(call("orvik.App.Item", R"(["ann","main","Doc","x"])"), R"({"error":"不支持的内容类型 \"Doc\""})")
      << "an error's text unchanged";

  // A long plain-text error is cut after 200 bytes, here inside a character: what reaches the page is
  // still text (a WebKit string of bytes that are not UTF-8 would be no string at all).
  cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=b.md",
              {.status = 502, .body = std::string(199, 'x') + "错误"});
  // The 199 x's and the first of the three bytes of 错 make up the 200; that lone byte turns into
  // U+FFFD and the ellipsis follows.
  auto cut = bridge.Handle(R"({"name":"orvik.App.Item","args":["ann","main","doc","b.md"]})");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().ends_with(std::string(199, 'x') + "\uFFFD…")) << cut.error();
}

}  // namespace
}  // namespace orvik::test
