#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "app_bridge.hpp"
#include "cloud_fixture.hpp"
#include "dev_server.hpp"

namespace orvik::test {
namespace {

class BridgeTest : public CloudTest {
 protected:
  App app{Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}};
  shell::Bridge bridge = BindApp(app);
  std::string call(const std::string& name, const std::string& args) {
    return bridge.Handle(R"({"name":")" + name + R"(","args":)" + args + "}");
  }
};

TEST_F(BridgeTest, BadCallsAreRefusedWithoutRunning) {
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  struct Case {
    std::string request, reply;
  } cases[] = {
      {R"({"name":"orvik.App.Nope","args":[]})", R"({"error":"没有这个方法：orvik.App.Nope"})"},
      {R"({"name":"Login","args":[]})", R"({"error":"没有这个方法：Login"})"},
      {R"({"name":"orvik.App.Login","args":["key","","x"]})", R"({"error":"orvik.App.Login 需要 4 个参数，收到 3 个"})"},
      {R"({"name":"orvik.App.Logout","args":[1]})", R"({"error":"orvik.App.Logout 需要 0 个参数，收到 1 个"})"},
      {R"({"name":"orvik.App.Login","args":[1,"","",""]})", R"({"error":"orvik.App.Login 的第 1 个参数应为文本"})"},
      {R"({"name":"orvik.App.Setup","args":["~/x","true"]})", R"({"error":"orvik.App.Setup 的第 2 个参数应为 true 或 false"})"},
      {R"({"name":"orvik.App.Setup","args":[null,false]})", R"({"error":"orvik.App.Setup 的第 1 个参数应为文本"})"},
      {R"({"name":"orvik.App.Logout"})", R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {"not json", R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {R"({"name":"orvik.App.Login","args":)" + deep + "}", R"({"error":"调用的格式不对：应为 {\"name\": 方法名, \"args\": [参数…]}"})"},
      {R"({"name":"orvik.App.Login","args":[")" + std::string(shell::kMaxCallBytes, 'a') + R"("]})", R"({"error":"调用的数据太大"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge.Handle(c.request), c.reply) << c.request.substr(0, 80);
  EXPECT_TRUE(cloud.Requests().empty());
  EXPECT_EQ(call("orvik.App.Spaces", "[]"), R"({"error":"还没登录"})") << "no login happened";
}

TEST_F(BridgeTest, ResultsAsTextJsonOrEmpty) {
  EXPECT_EQ(call("orvik.App.Logout", "[]"), R"({"result":{}})");
  EXPECT_EQ(call("orvik.App.Quit", "[]"), R"({"result":{}})");
  auto status = nlohmann::json::parse(call("orvik.App.GetStatus", "[]"))["result"];
  EXPECT_EQ(status["platformError"], "");
  EXPECT_EQ(status["home"], home.Path());
  EXPECT_EQ(status["installed"], false);
  EXPECT_TRUE(status["session"].is_null());
  EXPECT_EQ(status.size(), 6u);

  auto login = nlohmann::json::parse(
      call("orvik.App.Login", R"(["key",")" + cloud.Url() + R"(","",")" + std::string(kKey) + R"("])"));
  EXPECT_EQ(login["result"], nlohmann::json::parse(
                                 R"({"server":")" + cloud.Url() + R"(","member":"ann","ns":"ann","agent":"main","maskedKey":"kyvk_…cdef"})"));

  cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=a.md", {.body = "<b>\"引号\"</b>\n\xff"});
  EXPECT_EQ(call("orvik.App.Item", R"(["ann","main","doc","a.md"])"), R"({"result":"<b>\"引号\"</b>\n�"})");
  const std::string space = R"({"z":1,"big":123456789012345678901234,"a":[]})";
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = space});
  EXPECT_EQ(call("orvik.App.Space", R"(["ann","main"])"), R"({"result":)" + space + "}") << "handed on untouched";
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[{"ns":"ann","kind":"personal"}]})"});
  EXPECT_EQ(call("orvik.App.Spaces", "[]"), R"({"result":[{"ns":"ann","kind":"personal","agents":[]}]})");
  EXPECT_EQ(call("orvik.App.Item", R"(["ann","main","Doc","x"])"), R"({"error":"不支持的内容类型 \"Doc\""})")
      << "an error's text unchanged";
}

class DevServerTest : public BridgeTest {
 protected:
  DevServerTest() {
    server.Serve(bridge);
    server.Start();
  }
  tools::DevServer server;
  std::string port = std::to_string(server.Port());
};

TEST_F(DevServerTest, AnswersOnlyItsOwnPage) {
  const std::string body = R"({"name":"orvik.App.Logout","args":[]})";
  const std::string token = server.Token();
  struct Case {
    const char* why;
    std::string method, path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"token header", "POST", "/_shell/call", {{"X-Orvik-Token", token}}, 200},
      {"token cookie", "POST", "/_shell/call", {{"Cookie", "a=b; orvik_token=" + token}}, 200},
      {"localhost with our port", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Host", "localhost:" + port}}, 200},
      {"our origin", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Origin", "http://127.0.0.1:" + port}}, 200},
      {"no token", "POST", "/_shell/call", {}, 403},
      {"wrong token", "POST", "/_shell/call", {{"X-Orvik-Token", token.substr(1) + "0"}}, 403},
      {"foreign origin", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Origin", "http://evil.example"}}, 403},
      {"another port's origin", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"rebound host name", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Host", "evil.example:" + port}}, 403},
      {"rebound host, page", "GET", "/", {{"Host", "evil.example"}}, 403},
      {"bridge wants POST", "GET", "/_shell/call", {{"X-Orvik-Token", token}}, 405},
      {"page", "GET", "/", {}, 200},
      {"runtime module", "GET", "/_shell/runtime.js", {}, 200},
      {"no such file", "GET", "/nope.js", {}, 404},
  };
  httplib::Client client("127.0.0.1", server.Port());
  for (const auto& c : cases) {
    auto res = c.method == "POST" ? client.Post(c.path, c.headers, body, "application/json") : client.Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, c.status) << c.why;
    if (c.status == 200 && c.method == "POST") {
      EXPECT_EQ(res->body, R"({"result":{}})") << c.why;
    }
  }
}

TEST_F(DevServerTest, ServesThePageWithItsTypesAndSetsTheCookie) {
  httplib::Client client("127.0.0.1", server.Port());
  auto page = client.Get("/?token=" + server.Token());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Set-Cookie"), "orvik_token=" + server.Token() + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_FALSE(client.Get("/")->has_header("Set-Cookie"));
  EXPECT_FALSE(client.Get("/?token=wrong")->has_header("Set-Cookie"));
  auto runtime = client.Get("/_shell/runtime.js");
  EXPECT_EQ(runtime->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(runtime->body.find("export function call"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
