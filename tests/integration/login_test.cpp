/*
 * Checks the three ways to a session: a key, a user name with password, and the files saved in the
 * home folder. Each ends with the cloud confirming the key: a password is first exchanged for one
 * at /device/login, and a saved login reads it from a file. The tests replace replies on the fake
 * cloud's routes and compare the session's fields, the requests sent and the error texts shown to
 * the user.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/login.hpp"
#include "tests/integration/cloud_fixture.hpp"

namespace orvik::test {
namespace {

using Login = CloudTest;

// The server loses its surrounding blanks and trailing slashes, the key its blanks and line break,
// before either is used. The masked form keeps the prefix and the last four characters.
TEST_F(Login, KeyLoginTrimsTheKeyAndAsksWhoItIs) {
  auto s = LoginWithKey("  " + cloud.Url() + "//  ", std::string(" \t") + kKey + "\n");
  ASSERT_TRUE(s) << s.error().Text;
  EXPECT_EQ((*s)->Server, cloud.Url());
  EXPECT_EQ((*s)->Member, "ann");
  EXPECT_EQ((*s)->NS, "ann");
  EXPECT_EQ((*s)->Agent, "main");
  EXPECT_EQ((*s)->MaskedKey(), "kyvk_…cdef");
  auto sent = cloud.RequestsTo("/api/v2/whoami");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(sent[0].Header("user-agent"), "orvik-desktop");
  EXPECT_FALSE(sent[0].Has("content-type"));
}

TEST_F(Login, KeyFormatIsCheckedBeforeAnyRequest) {
  // Five bytes of prefix and fourteen more make nineteen, one short of the shortest key accepted.
  const std::string nineteen = "kyvk_" + std::string(14, 'x');
  // A control byte would cut (NUL) or split (a line break) the Authorization header.
  for (const std::string& bad :
       {nineteen, std::string("abcd_0123456789abcdefgh"), std::string(), std::string("kyvk_0123456789\0abcdef", 22),
        std::string("kyvk_0123456789\r\nX-Evil: 1")}) {
    // The key with the NUL byte is built with an explicit length of 22 (15 + 1 + 6). Built from
    // the literal alone it would stop at the NUL, and at 15 bytes would be refused for its length
    // instead.
    auto s = LoginWithKey(cloud.Url(), bad);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Text, "apikey 格式不对：应以 kyvk_ 开头");
  }
  // Must be asked before the valid-looking key below goes out, which brings the count to exactly
  // one.
  EXPECT_TRUE(cloud.Requests().empty());
  // Twenty bytes is long enough to be sent; the cloud does not know it.
  auto s = LoginWithKey(cloud.Url(), nineteen + "x");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().IsCredentials());
  EXPECT_EQ(cloud.Requests().size(), 1u);
}

// A default with a non-empty agent wins, even when its ns is empty; otherwise the first entry of
// agents is taken, and with neither the login fails. So a default of d with an empty agent, beside
// the entries x/1 and y/2, gives x/1. The deeply nested case shows that a member nobody reads can
// still make the whole reply unacceptable.
TEST_F(Login, WhoamiChoosesThePlace) {
  struct Case {
    const char* why;
    std::string whoami, ns, agent, error;
  } cases[] = {
      {"default wins", kWhoami, "ann", "main", ""},
      {"default with empty agent: first entry",
       R"({"member":"m","default":{"ns":"d","agent":""},"agents":[{"ns":"x","agent":"1"},{"ns":"y","agent":"2"}]})",
       "x", "1", ""},
      {"default ns may be empty", R"({"member":"m","default":{"ns":"","agent":"a"}})", "", "a", ""},
      {"null default", R"({"member":"m","default":null,"agents":[{"ns":"x","agent":"1"}]})", "x", "1", ""},
      {"case-insensitive members", R"({"MEMBER":"m","Agents":[{"NS":"x","Agent":"1"}]})", "x", "1", ""},
      {"nothing to work as", R"({"member":"bob","agents":[]})", "", "", "账号 bob 还没有可用的 agent，请联系管理员"},
      {"not JSON", "<html>", "", "", "云端答复不是合法 JSON："},
      {"numbers nobody reads",
       R"({"member":"m","id":123456789012345678901234567890,"quota":1e400,"agents":[{"ns":"x","agent":"1","w":-2e999}]})",
       "x", "1", ""},
      {"invalid UTF-8 in a text", "{\"member\":\"m\",\"agents\":[{\"ns\":\"x\xff\",\"agent\":\"1\"}]}", "x\xEF\xBF\xBD",
       "1", ""},
      {"too deep",
       R"({"member":"m","agents":[{"ns":"x","agent":"1"}],"x":)" + std::string(300, '[') + std::string(300, ']') + "}",
       "", "", "云端答复不是合法 JSON："},
  };
  for (const auto& c : cases) {
    cloud.Route("/api/v2/whoami", {.body = c.whoami});
    auto s = LoginWithKey(cloud.Url(), kKey);
    // An empty error in the table marks a case that must succeed; ns cannot serve as the mark,
    // since it may be empty in a valid session.
    if (c.error.empty()) {
      ASSERT_TRUE(s) << c.why << ": " << s.error().Text;
      EXPECT_EQ((*s)->NS, c.ns) << c.why;
      EXPECT_EQ((*s)->Agent, c.agent) << c.why;
    } else {
      ASSERT_FALSE(s) << c.why;
      EXPECT_TRUE(s.error().Text.starts_with(c.error)) << c.why << ": " << s.error().Text;
    }
  }
}

// At login both 401 and 403 count as bad credentials and the cloud's message is dropped. Other
// statuses carry the message through, and an empty body leaves the text ending at its colon.
TEST_F(Login, WhoamiStatusesMapToErrors) {
  struct Case {
    int status;
    std::string body, text;
    bool credentials;
  } cases[] = {
      {401, "", "用户名、密码或 apikey 不对", true},
      {403, R"({"message":"forbidden"})", "用户名、密码或 apikey 不对", true},  // not "登录已失效" at login
      {500, R"({"message":"数据库忙"})", "云端返回 500：数据库忙", false},
      {502, "", "云端返回 502：", false},
  };
  for (const auto& c : cases) {
    cloud.Route("/api/v2/whoami", {.status = c.status, .body = c.body});
    auto s = LoginWithKey(cloud.Url(), kKey);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Text, c.text) << c.status;
    EXPECT_EQ(s.error().IsCredentials(), c.credentials) << c.status;
    // The key must not leak into a text that is shown to the user.
    EXPECT_EQ(s.error().Text.find(kKey), std::string::npos);
  }
}

TEST_F(Login, PasswordLoginIssuesAKeyForThisDevice) {
  cloud.AddUser("ann", " p@ss word ", kKey);
  auto s = LoginWithPassword(cloud.Url(), "  ann \n", " p@ss word ", "");
  ASSERT_TRUE(s) << s.error().Text;
  EXPECT_EQ((*s)->Member, "ann");
  EXPECT_EQ((*s)->MaskedKey(), "kyvk_…cdef");

  // The first step goes out without an Authorization header, as there is no key yet.
  auto sent = cloud.RequestsTo("/device/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_FALSE(sent[0].Has("authorization"));
  EXPECT_EQ(sent[0].Header("content-type"), "application/json");
  EXPECT_EQ(sent[0].Header("user-agent"), "orvik-desktop");
  auto body = nlohmann::json::parse(sent[0].body);
  // Exactly three members, so nothing beyond name, password and label leaves the device.
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body["username"], "ann");          // trimmed
  EXPECT_EQ(body["password"], " p@ss word ");  // never touched
  // An empty label argument is replaced by the device's own; the second login below passes
  // "laptop" and must see it sent as given.
  EXPECT_EQ(body["label"], deviceLabel());
  // The issued key then goes through the same whoami check, over the same connection.
  auto who = cloud.RequestsTo("/api/v2/whoami");
  ASSERT_EQ(who.size(), 1u);
  // The same client port on both requests means that they shared one connection.
  EXPECT_EQ(who[0].remotePort, sent[0].remotePort);

  ASSERT_TRUE(LoginWithPassword(cloud.Url(), "ann", " p@ss word ", "laptop"));
  // Index 1 is the second login, because the recorded requests are not cleared in between.
  EXPECT_EQ(nlohmann::json::parse(cloud.RequestsTo("/device/login")[1].body)["label"], "laptop");
}

// A 2xx reply is not yet a login: a missing or empty key and a body that is not JSON give one
// message, and an issued key must pass the same format check as a typed one. For 429 the program's
// own advice replaces the cloud's message, while a plain-text body is trimmed and shown.
TEST_F(Login, PasswordLoginAnswers) {
  struct Case {
    int status;
    std::string body, text;
  } cases[] = {
      {401, R"({"error":"bad"})", "用户名、密码或 apikey 不对"},
      {403, R"({"message":"账号已停用"})", "云端返回 403：账号已停用"},  // only 401 means bad credentials
      {429, R"({"message":"slow down"})", "云端返回 429：尝试太频繁，请稍后再试"},
      {200, R"({"key":""})", "云端没有发 key"},
      {200, "not json", "云端没有发 key"},
      {201, R"({"key":"sk_0123456789abcdefghij"})", "apikey 格式不对：应以 kyvk_ 开头"},
      {500, "  服务器内部错误  ", "云端返回 500：服务器内部错误"},
  };
  for (const auto& c : cases) {
    cloud.Route("/device/login", {.status = c.status, .body = c.body});
    auto s = LoginWithPassword(cloud.Url(), "ann", "pw", "");
    ASSERT_FALSE(s) << c.status;
    EXPECT_EQ(s.error().Text, c.text) << c.status << " " << c.body;
    EXPECT_EQ(s.error().IsCredentials(), c.status == 401);
    if (c.status == 429) { EXPECT_EQ(s.error().Api.Status, 429); }
  }
}

TEST_F(Login, BadServerAndNoAnswer) {
  // An address with another scheme is refused before any connection is tried, and quoted back to
  // the user.
  auto s = LoginWithPassword("ftp://x", "ann", "pw", "");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text, "云端地址不对：\"ftp://x\"");

  // A port nobody listens on: no response at all.
  auto k = LoginWithKey("https://127.0.0.1:1", kKey);
  ASSERT_FALSE(k);
  EXPECT_TRUE(k.error().Text.starts_with("连不上云端：")) << k.error().Text;
  EXPECT_EQ(k.error().Net, NetFailure::Refused);
  // Checked first because the next line dereferences it. The user's text is a fixed opening
  // followed by the cause's own text.
  ASSERT_TRUE(k.error().Cause);
  EXPECT_EQ(k.error().Text, "连不上云端：" + k.error().Cause->Text);
  auto p = LoginWithPassword("https://127.0.0.1:1", "ann", "pw", "");
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().Text.starts_with("连不上云端：")) << p.error().Text;
}

// Writes orvik.json by hand and loads it as a start of the program would. login() flattens the
// outcome into one string, "server ns/agent masked-key" or "error: " with the text, so a single
// comparison covers the whole session.
class Saved : public CloudTest {
 protected:
  std::string state() { return home / ".config/kyv"; }
  void save(const std::string& json) { WriteFile(state() + "/orvik.json", json); }
  std::string login() {
    auto s = LoadSaved(home.Path());
    if (!s) return "error: " + s.error().Text;
    return (*s)->Server + " " + (*s)->NS + "/" + (*s)->Agent + " " + (*s)->MaskedKey();
  }
};

// Without an auth member the key is read from agents/<ns>/<agent>.auth below the state folder,
// either bare or as a whole header line. The first saved server ends in a slash, which must be
// gone from the session.
TEST_F(Saved, KeyFilesAndTheSavedPlace) {
  const std::string ok = cloud.Url() + " team/bot kyvk_…cdef";
  // The saved place wins over the cloud's default (ann/main).
  save(R"({"server":")" + cloud.Url() + R"(/","ns":"team","agent":"bot"})");
  struct Case {
    const char* why;
    std::string content;
  } cases[] = {
      {"plain key with newline", std::string(kKey) + "\n"},
      {"header form", std::string("Authorization: Bearer ") + kKey + "\n"},
  };
  for (const auto& c : cases) {
    WriteFile(state() + "/agents/team/bot.auth", c.content);
    EXPECT_EQ(login(), ok) << c.why;
  }

  WriteFile(home / "keys/k.auth", kKey);
  save(R"({"server":")" + cloud.Url() + R"(","ns":"team","agent":"bot","auth":"~/keys/k.auth"})");
  EXPECT_EQ(login(), ok) << "auth under ~/";
  save(R"({"server":")" + cloud.Url() + R"(","ns":"team","agent":"bot","auth":")" + home.Path() + R"(/keys/k.auth"})");
  EXPECT_EQ(login(), ok) << "absolute auth";
}

// No key file exists at the usual place in this test, so the login can succeed only through the
// relative path.
TEST_F(Saved, RelativeAuthIsReadFromTheWorkingDirectory) {
  WriteFile(home / "cwd/rel.auth", kKey);
  save(R"({"server":")" + cloud.Url() + R"(","ns":"team","agent":"bot","auth":"rel.auth"})");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(home / "cwd");
  // The result is kept and the directory restored before the assertion: the working directory
  // belongs to the whole process and would affect later tests.
  std::string got = login();
  std::filesystem::current_path(old);
  EXPECT_EQ(got, cloud.Url() + " team/bot kyvk_…cdef");
}

TEST_F(Saved, IncompleteOrMissing) {
  // Nothing has been saved yet, so this is the missing file itself, reported with its path.
  EXPECT_TRUE(login().starts_with("error: open " + state() + "/orvik.json: ")) << login();
  // Empty, absent and null members, a document of the wrong type and broken JSON all come to the
  // same message.
  for (const char* bad : {R"({"server":"","ns":"a","agent":"b"})", R"({"server":"https://x","agent":"b"})",
                          R"({"server":"https://x","ns":"a","agent":null})", "[]", "{"}) {
    save(bad);
    EXPECT_EQ(login(), "error: 本机没有完整的登录配置") << bad;
  }
  // The configuration is complete now, so loading gets as far as the key file and names the one it
  // looked for.
  save(R"({"server":")" + cloud.Url() + R"(","ns":"a","agent":"b"})");
  EXPECT_EQ(login(), "error: open " + state() + "/agents/a/b.auth: No such file or directory");
  // Long enough and with the right prefix, this key passes the format check; the refusal comes
  // from the cloud.
  WriteFile(state() + "/agents/a/b.auth", "kyvk_revoked_0123456789");
  EXPECT_EQ(login(), "error: 用户名、密码或 apikey 不对");
}

}  // namespace
}  // namespace orvik::test
