/*
 * Covers what a logged-in session asks of the cloud: the list of namespaces, the record of a space
 * and single items by kind. The tests take a session from the fixture's login(), put replies on
 * exact, already escaped addresses, and compare the decoded result or the error text, so a wrong
 * escape shows up as a 404. Further tests run the same calls into size caps, stalls and broken
 * replies, through a CONNECT proxy and along redirects. The recorded requests and the proxy's
 * request lines show what really went out, including whether the key was with it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/login.hpp"
#include "core/spaces.hpp"
#include "core/text.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tests/support/connect_proxy.hpp"
#include "tests/support/raw_server.hpp"

namespace orvik::test {
namespace {

using Spaces = CloudTest;

// Member names match in any case and unknown members are passed over. A reply without the list
// means no namespaces and is not an error.
TEST_F(Spaces, NamespacesDecodeAndMayBeMissing) {
  auto s = login();
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[{"ns":"ann","kind":"personal","agents":["main"]},
                                                   {"NS":"team","Kind":"org","agents":["a","b"],"extra":1}]})"});
  auto list = Namespaces(*s);
  ASSERT_TRUE(list) << list.error().Text;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].NS, "team");
  EXPECT_EQ((*list)[1].Kind, "org");
  EXPECT_EQ((*list)[1].Agents, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cloud.Requests()[0].Header("authorization"), std::string("Bearer ") + kKey);

  cloud.Route("/api/v2/ns", {.body = "{}"});
  ASSERT_TRUE(Namespaces(*s));
  EXPECT_TRUE(Namespaces(*s)->empty());
}

// Once logged in, 401 and 403 both tell the user to log in again and ignore the cloud's message; a
// 404 shows it. An empty 204 fails only in decoding, so it does not count as an error answer of
// the API.
TEST_F(Spaces, StatusesAfterLogin) {
  auto s = login();
  struct Case {
    int status;
    std::string body, text;
  } cases[] = {
      {401, "", "云端返回 401：登录已失效，请重新登录"},
      {403, R"({"message":"no"})", "云端返回 403：登录已失效，请重新登录"},
      {404, R"({"error":"没有这个空间"})", "云端返回 404：没有这个空间"},
      {204, "", "云端答复不是合法 JSON："},  // a success, but nothing to decode
  };
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns", {.status = c.status, .body = c.body});
    auto list = Namespaces(*s);
    ASSERT_FALSE(list) << c.status;
    EXPECT_TRUE(list.error().Text.starts_with(c.text)) << list.error().Text;
    EXPECT_EQ(list.error().IsApi(), c.status != 204);
  }
  // The same 204 is fine where the body is the answer.
  cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=empty.md", {.status = 204});
  // A raw document needs no decoding, so an empty body is a valid, empty document.
  auto doc = Item(*s, "ann", "main", "doc", "empty.md");
  ASSERT_TRUE(doc) << doc.error().Text;
  EXPECT_EQ(*doc, "");
}

TEST_F(Spaces, SpaceIsHandedOnUntouched) {
  auto s = login();
  // Neither the member order (zeta before alpha) nor the 21-digit integer would be sure to survive
  // parsing into numbers and writing out again, so comparing the text exactly shows that the
  // record is passed on as it came.
  const std::string space = R"({"zeta":1,"alpha":{"n":123456789012345678901},"projects":[]})";
  // The slash and the blank are escaped, so "team/x" remains a single path segment.
  cloud.Route("/api/v2/ns/team%2Fx/agents/a%20b/space", {.body = space});
  auto got = Space(*s, "team/x", "a b");
  ASSERT_TRUE(got) << got.error().Text;
  EXPECT_EQ(*got, space);

  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = "null"});
  EXPECT_EQ(*Space(*s, "ann", "main"), "null");
  struct Case {
    const char* why;
    std::string body;
    std::string want;  // the text handed on, or the error's beginning
    bool ok;
  } cases[] = {
      {"not an object", "[1]", "云端答复不是合法 JSON：", false},
      {"numbers past a double", R"({"a":1e400,"b":-123456789012345678901234567890})",
       R"({"a":1e400,"b":-123456789012345678901234567890})", true},
      {"invalid UTF-8 becomes U+FFFD", "{\"a\":\"x\xffy\"}", "{\"a\":\"x\xEF\xBF\xBDy\"}", true},
      {"a big number, then too deep for the page",
       R"({"n":123456789012345678901234567890,"deep":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "云端答复不是合法 JSON：", false},
  };
  // The body may be checked but not rewritten, apart from invalid UTF-8: numbers no double can
  // hold keep their digits, and the byte FF becomes the three bytes of U+FFFD. Nesting 100000 deep
  // is refused even after a big number has been passed.
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = c.body});
    auto got = Space(*s, "ann", "main");
    ASSERT_EQ(bool(got), c.ok) << c.why;
    if (c.ok) {
      EXPECT_EQ(*got, c.want) << c.why;
    } else {
      EXPECT_TRUE(got.error().Text.starts_with(c.want)) << c.why << ": " << got.error().Text;
    }
  }

  // "." and ".." stay segments of their own: nothing collapses them into the parent.
  cloud.Route("/api/v2/ns/%2E%2E/agents/%2E/space", {.body = "{}"});
  EXPECT_TRUE(Space(*s, "..", "."));
  // Compares the target as it was sent, to see that the dots went out escaped.
  EXPECT_EQ(cloud.Requests().back().target, "/api/v2/ns/%2E%2E/agents/%2E/space");
  cloud.Route("/api/v2/ns/ann/agents/main/tasks/%2E%2E",
              {.body = R"({"id":"..","title":"t","status":"s","body_md":""})"});
  EXPECT_TRUE(Item(*s, "ann", "main", "task", ".."));
}

// In pieces as it arrives, the record reads as it does whole: the same text, or the same error, even
// where the fault comes after much of it went on.
TEST_F(Spaces, SpaceToASinkReadsAsWhole) {
  auto s = login();
  // Three MiB of blanks inside the array keep the record valid JSON while making it too large to
  // go on in one piece. The name at its end is multi-byte text that must come through intact.
  const std::string many = R"({"projects":[)" + std::string(3 << 20, ' ') + R"({"name":"中文"}]})";
  struct Case {
    const char* why;
    Reply reply;
    bool wentOnFirst;  // much of it was handed on before its end
  } cases[] = {
      {"a large record", {.body = many}, true},
      {"a small one", {.body = R"({"zeta":1,"alpha":123456789012345678901})"}, false},
      {"null", {.body = "null"}, false},
      {"invalid UTF-8", {.body = "{\"a\":\"x\xffy\"," + many.substr(1)}, true},
      {"a fault at the end of a large record", {.body = many + "]"}, true},
      {"cut short", {.body = many.substr(0, many.size() - 2)}, true},
      {"not an object: nothing goes on", {.body = "[" + std::string(1 << 20, ' ') + "]"}, false},
      {"a body that breaks off", {.body = many, .cutMidBody = true}, true},
      {"the cloud's refusal", {.status = 404, .body = R"({"error":"没有这个空间"})"}, false},
      {"past the cap", {.body = R"({"a":")" + std::string(kReplyCap, 'a') + R"("})"}, true},
  };
  // Each reply is fetched twice, once as a whole and once through the sink, and the first result
  // is the measure for the second. No expected texts are needed in the table.
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns/ann/agents/main/space", c.reply);
    auto whole = Space(*s, "ann", "main");
    std::string joined;
    size_t pieces = 0;
    // The sink gets views of the data, so it copies them; returning an empty result asks for more.
    auto inPieces = Space(*s, "ann", "main", {}, [&](std::string_view piece) -> Result<void> {
      joined += piece;
      ++pieces;
      return {};
    });
    ASSERT_EQ(bool(inPieces), bool(whole)) << c.why;
    // With a sink the text has already been delivered, so the returned string must be empty.
    if (whole) EXPECT_TRUE(joined == *whole && inPieces->empty()) << c.why;
    else EXPECT_EQ(inPieces.error().Text, whole.error().Text) << c.why;
    // More than one piece stands for having handed data on before the end was known. A small
    // record and a refused one both count as false, whether they gave one piece or none.
    EXPECT_EQ(pieces > 1, c.wentOnFirst) << c.why << ": " << pieces << " pieces";
  }
  // Whoever took the pieces is gone: nothing more is read or handed on, and its word is the error.
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = many});
  // The sink refuses its first piece. Although 3 MiB are waiting it must not be called again, and
  // its own error comes back in place of a transport error.
  int offered = 0;
  auto gone = Space(*s, "ann", "main", {}, [&](std::string_view) -> Result<void> {
    ++offered;
    return std::unexpected(Error{.Kind = ErrorKind::Cancelled, .Text = "gone"});
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Text, "gone");
  EXPECT_EQ(offered, 1);
}

// Documents and files come back as served, while notes and tasks are rendered to Markdown from
// JSON: a note as its title and content, a task as id, title, status and body. Of several note
// items just the first is used. An empty list and a missing one both mean that there is no such
// note.
TEST_F(Spaces, ItemsByKind) {
  auto s = login();
  // A blank is written as %20 in the path but as + in the query, so "docs/a b.md" becomes
  // docs%2Fa+b.md. The routes must spell it the same way to be found.
  const std::string base = "/api/v2/ns/my%20team/agents/bot";
  cloud.Route(base + "/docs?raw=1&path=docs%2Fa+b.md", {.body = "# 文档\n<b>raw</b>", .contentType = "text/markdown"});
  cloud.Route(base + "/space/file?path=out%2F%E6%8A%A5%E5%91%8A.txt", {.body = "file text"});
  cloud.Route(base + "/get?format=json&id=n+1",
              {.body = R"({"items":[{"title":"标题","content":"正文"},{"title":"x"}]})"});
  cloud.Route(base + "/get?format=json&id=none", {.body = R"({"items":[]})"});
  cloud.Route(base + "/get?format=json&id=missing", {.body = "{}"});
  cloud.Route(base + "/tasks/T%2F1", {.body = R"({"id":"T/1","title":"发布","status":"done","body_md":"完成"})"});
  cloud.Route(base + "/tasks/T2", {.body = R"({"id":"T2","title":"草稿","status":"","body_md":""})"});
  struct Case {
    std::string kind, id, want;
  } cases[] = {
      {"doc", "docs/a b.md", "# 文档\n<b>raw</b>"},
      {"file", "out/报告.txt", "file text"},
      {"note", "n 1", "# 标题\n\n正文"},
      {"task", "T/1", "# T/1 发布（done）\n\n完成"},  // the id stays one path segment
      {"task", "T2", "# T2 草稿（）\n\n"},
      {"note", "none", "error: 没有这条经验"},
      {"note", "missing", "error: 没有这条经验"},
      {"doc", "nope.md", "error: 云端返回 404：not found"},
  };
  for (const auto& c : cases) {
    auto got = Item(*s, "my team", "bot", c.kind, c.id);
    // Folds success and failure into one string, so that the table needs a single column for both.
    EXPECT_EQ(got ? *got : "error: " + got.error().Text, c.want) << c.kind << " " << c.id;
  }
}

// A name or id of a megabyte makes an address no request can carry: the cap says so, and nothing is
// sent.
TEST_F(Spaces, AddressesPastTheCapSendNothing) {
  auto s = login();
  // 1 << 20 is 1 MiB, sixteen times the 64 KiB that the message names.
  const std::string mib(1 << 20, 'n');
  // The calls are wrapped in functions so that each runs within its own round of the loop, where a
  // failure can be given its name.
  struct Case {
    const char* why;
    std::function<Result<std::string>()> ask;
  } cases[] = {
      {"a namespace of 1 MiB", [&] { return Space(*s, mib, "main"); }},
      {"an agent of 1 MiB", [&] { return Space(*s, "ann", mib); }},
      {"a document path of 1 MiB", [&] { return Item(*s, "ann", "main", "doc", mib); }},
  };
  for (const auto& c : cases) {
    auto got = c.ask();
    ASSERT_FALSE(got) << c.why;
    EXPECT_EQ(got.error().Text, "连不上云端：请求的地址超过 64 KiB，没有发出") << c.why;
  }
  // Taken after all the cases, so one request sent by any of them would fail the test.
  EXPECT_TRUE(cloud.Requests().empty());
}

// Kinds are matched exactly: "Doc" is refused although "doc" is supported. The unknown kind is
// quoted in the message, which matters for a name that itself holds a quotation mark.
TEST_F(Spaces, UnsupportedKindSendsNothing) {
  auto s = login();
  for (const std::string& kind : {std::string("Doc"), std::string("project"), std::string("a\"b")}) {
    auto got = Item(*s, "ann", "main", kind, "x");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text, "不支持的内容类型 " + orvik::quote(kind));
  }
  // The loop builds its expectation with quote() itself, so the function is pinned here by a
  // literal.
  EXPECT_EQ(orvik::quote("Doc"), "\"Doc\"");
  EXPECT_TRUE(cloud.Requests().empty());
}

// The cap counts the bytes as decoded: a reply past it, plain or compressed, is refused whole
// rather than handed on cut short.
TEST_F(Spaces, BodiesPastTheCapAreRefused) {
  auto s = login();
  // One body of exactly the cap, which must still pass, and one 4096 bytes longer.
  const std::string atCap(kReplyCap, 'a'), past(kReplyCap + 4096, 'a');
  // The compressed cases carry this header so that the client decodes them. A run of one letter
  // shrinks far below the cap, which means that only a count of the decoded bytes can refuse the
  // bomb.
  const std::vector<std::pair<std::string, std::string>> gzipped = {{"Content-Encoding", "gzip"}};
  struct Case {
    const char* why;
    Reply reply;
    bool ok;
  } cases[] = {
      {"exactly the cap", {.body = atCap, .contentType = "text/plain"}, true},
      {"past the cap", {.body = past, .contentType = "text/plain"}, false},
      {"compressed, exactly the cap once decoded",
       {.body = Gzip(atCap), .contentType = "text/plain", .headers = gzipped},
       true},
      {"a gzip bomb", {.body = Gzip(past), .contentType = "text/plain", .headers = gzipped}, false},
  };
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=big", c.reply);
    auto got = Item(*s, "ann", "main", "doc", "big");
    EXPECT_EQ(bool(got), c.ok) << c.why;
    if (c.ok) {
      // Compared as a bool, since printing two bodies of this size on a failure would be useless.
      EXPECT_TRUE(got && *got == atCap) << c.why;
    } else if (!got) {
      EXPECT_EQ(got.error().Text, "云端的答复超过 32 MiB，没有读取") << c.why;
    }
  }
}

TEST_F(Spaces, StallsAndBrokenBodies) {
  // The 300 ms limit makes the 5 s delay below a timeout without slowing the test.
  auto s = login({.Timeout = std::chrono::milliseconds(300)});
  cloud.Route("/api/v2/ns", {.body = "{}", .delay = std::chrono::seconds(5)});
  auto stalled = Namespaces(*s);
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().Text.starts_with("连不上云端：")) << stalled.error().Text;

  EXPECT_EQ(stalled.error().Net, NetFailure::TimedOut);

  // A body that breaks off is the transport's own error, not "cannot reach".
  cloud.Route("/api/v2/ns", {.body = std::string(1 << 20, ' ') + "{}", .cutMidBody = true});
  auto cut = Namespaces(*s);
  ASSERT_FALSE(cut);
  EXPECT_FALSE(cut.error().Text.starts_with("连不上云端")) << cut.error().Text;
  EXPECT_FALSE(cut.error().IsApi());

  // A reply exists only once its whole head has arrived; short of that the cloud was not reached.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* why;
    std::string reply;
    bool hold;  // the connection stays open after it
    NetFailure kind;
  } cases[] = {
      {"cut after the status line", ok, false, NetFailure::Broken},
      {"cut between headers", ok + "Content-Type: text/plain\r\n", false, NetFailure::Broken},
      {"cut inside a header", ok + "Content-Ty", false, NetFailure::Broken},
      {"headers that never end", ok + "Content-Type: text/plain\r\n", true, NetFailure::TimedOut},
      {"a header past libcurl's limit", ok + "X-Big: " + std::string(200000, 'b') + "\r\n\r\n", false,
       NetFailure::Other},
      {"a bad Content-Length", ok + "Content-Length: ten\r\n\r\nbody", false, NetFailure::Broken},
  };
  for (const auto& c : cases) {
    // A fresh server for each case, as it plays one fixed reply. Of these, only the held
    // connection needs the time limit to end it.
    RawServer raw(c.reply, c.hold);
    // The session is put together by hand, because a server with a single canned reply could not
    // answer the whoami check of a login first.
    Session bare{
        .Server = raw.Url(), .Key = Secret(kKey), .Client = http::Client({.Timeout = std::chrono::milliseconds(300)})};
    auto doc = Item(bare, "ann", "main", "doc", "a.md");
    ASSERT_FALSE(doc) << c.why << ": came back as " << *doc;
    EXPECT_TRUE(doc.error().Text.starts_with("连不上云端：")) << c.why << ": " << doc.error().Text;
    EXPECT_EQ(doc.error().Net, c.kind) << c.why << ": " << doc.error().Text;
  }
  // The counterpart to the table: the head is whole, ten bytes are promised and three arrive. The
  // failure then belongs to the transfer and not to reaching the cloud.
  RawServer shortBody(ok + "Content-Length: 10\r\n\r\nabc");
  Session bare{.Server = shortBody.Url(), .Key = Secret(kKey)};
  auto doc = Item(bare, "ann", "main", "doc", "a.md");
  ASSERT_FALSE(doc);
  EXPECT_FALSE(doc.error().Text.starts_with("连不上云端")) << "a whole head, then a short body: " << doc.error().Text;
}

// The name cloud.test resolves nowhere, so a login to it succeeds only through the proxy, which
// leads to the fake cloud. The proxy's lines add up over the four blocks: 1 after the first, still
// 1 after the next two, where it must be bypassed, and 2 at the end.
TEST_F(Spaces, RequestsGoThroughTheHttpsProxy) {
  ConnectProxy proxy(cloud.Port());
  const std::string server = "https://cloud.test:" + std::to_string(cloud.Port());
  {
    // Each variable lives as long as its block, so the settings of one case do not reach the next.
    ScopedEnv p("HTTPS_PROXY", proxy.Url());
    auto s = LoginWithKey(server, kKey);
    ASSERT_TRUE(s) << s.error().Text;
    EXPECT_EQ(proxy.RequestLines(),
              std::vector<std::string>{"CONNECT cloud.test:" + std::to_string(cloud.Port()) + " HTTP/1.1"});
  }
  {
    ScopedEnv p("https_proxy", proxy.Url());
    // The entry ".test" covers cloud.test as a subdomain, so the request goes direct and fails. In
    // the last block ".cloud.test" does not cover the bare name cloud.test.
    ScopedEnv n("NO_PROXY", "other.example,.test");
    auto s = LoginWithKey(server, kKey);  // direct, and cloud.test has no address
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().Text.starts_with("连不上云端：")) << s.error().Text;
    EXPECT_EQ(proxy.RequestLines().size(), 1u);
  }
  {
    ScopedEnv p("HTTP_PROXY", proxy.Url());  // only for http URLs
    EXPECT_FALSE(LoginWithKey(server, kKey));
    EXPECT_EQ(proxy.RequestLines().size(), 1u);
  }
  {
    // Our rule: ".cloud.test" is for subdomains only, so cloud.test goes through the proxy.
    // libcurl's own reading of NO_PROXY would have sent it direct (where it has no address).
    ScopedEnv p("HTTPS_PROXY", proxy.Url());
    ScopedEnv n("NO_PROXY", ".cloud.test");
    auto s = LoginWithKey(server, kKey);
    ASSERT_TRUE(s) << s.error().Text;
    EXPECT_EQ(proxy.RequestLines().size(), 2u);
  }
}

// Each hop of a redirect chain goes through the proxy its own URL calls for: cloud.test has no
// address and is reached only through the proxy, loopback never through it.
TEST_F(Spaces, EachRedirectHopGetsItsOwnProxy) {
  ConnectProxy proxy(cloud.Port());
  // Set before either login, so that the session's requests and the redirects they meet are under
  // the same setting.
  ScopedEnv p("HTTPS_PROXY", proxy.Url());
  const std::string port = std::to_string(cloud.Port()), tunnel = "CONNECT cloud.test:" + port + " HTTP/1.1";
  cloud.Route("/moved", {.body = R"({"namespaces":[]})"});
  struct Case {
    const char* why;
    std::string server, target;
    bool tunnelToTarget;
  } cases[] = {
      {"from a proxied host to one reached directly", "https://cloud.test:" + port, "https://127.0.0.1:" + port, false},
      {"from a host reached directly to a proxied one", "https://localhost:" + port, "https://cloud.test:" + port,
       true},
  };
  for (const auto& c : cases) {
    auto s = LoginWithKey(c.server, kKey);
    ASSERT_TRUE(s) << c.why << ": " << s.error().Text;
    // Set anew in each round, because the target differs. The escape to /moved answers with an
    // empty list, which is enough for Namespaces to succeed.
    cloud.Route("/api/v2/ns", {.status = 302, .headers = {{"Location", c.target + "/moved"}}});
    // Counted after the login, which may have opened a tunnel of its own, so that the difference
    // belongs to the redirect.
    const size_t tunnels = proxy.RequestLines().size();
    auto list = Namespaces(**s);
    EXPECT_TRUE(list) << c.why << ": " << list.error().Text;
    if (c.tunnelToTarget) { EXPECT_EQ(proxy.RequestLines().size(), tunnels + 1) << c.why; }
  }
  for (const auto& line : proxy.RequestLines()) EXPECT_EQ(line, tunnel) << "nothing but cloud.test was proxied";
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// The key may follow a redirect within the same origin but must not reach another host. Redirects
// to plain http or ftp and endless ones fail before the target is asked.
TEST_F(Spaces, RedirectsKeepTheKeyAtHome) {
  auto s = login();
  // The same port under another host name, so the host alone makes this a different origin.
  const std::string port = std::to_string(cloud.Port()), elsewhere = "https://localhost:" + port + "/moved";
  // Adds one Location header for each entry, in the order given, which lets a case send two of
  // them or an empty one.
  auto redirect = [](std::vector<std::string> locations) {
    Reply r{.status = 302};
    for (auto& l : locations) r.headers.emplace_back("Location", std::move(l));
    return r;
  };
  // Two routes are needed: "moved" is resolved against /api/v2/ns and gives /api/v2/moved, while
  // "/moved" starts at the root.
  for (const char* moved : {"/moved", "/api/v2/moved"}) cloud.Route(moved, {.body = R"({"namespaces":[]})"});
  struct Case {
    const char* why;
    std::vector<std::string> locations;
    std::string error;  // how the failure begins; "" for a success
    bool keyAtTarget;
  } cases[] = {
      {"same origin keeps the key", {"/moved"}, "", true},
      {"relative to the path", {"moved"}, "", true},
      {"another host gets no key", {elsewhere}, "", false},
      {"two Locations: the first is followed", {"/moved", "ftp://127.0.0.1/moved"}, "", true},
      {"two Locations: the first is followed, and checked", {elsewhere, "/moved"}, "", false},
      {"an empty Location is skipped", {"", "/moved"}, "", true},
      {"an empty Location alone: the 302 is the answer", {""}, "云端返回 302：", false},
      {"never down to http", {"http://127.0.0.1:" + port + "/moved"}, "连不上云端：", false},
      {"only http(s)", {"ftp://127.0.0.1/moved"}, "连不上云端：", false},
      {"a loop ends", {"/api/v2/ns"}, "连不上云端：", false},
  };
  for (const auto& c : cases) {
    // Clears the requests of the round before, so the count below belongs to this redirect alone.
    cloud.ClearRequests();
    cloud.Route("/api/v2/ns", redirect(c.locations));
    auto list = Namespaces(*s);
    EXPECT_EQ(bool(list), c.error.empty()) << c.why << ": " << (list ? "" : list.error().Text);
    std::vector<Recorded> moved;
    // The suffix matches both targets, so the count does not depend on which form of address a
    // case used.
    for (const auto& r : cloud.Requests())
      if (r.path.ends_with("/moved")) moved.push_back(r);
    if (list) {
      // Exactly one arrival also shows that a second Location was not tried after the first.
      ASSERT_EQ(moved.size(), 1u) << c.why;
      EXPECT_EQ(moved[0].Has("authorization"), c.keyAtTarget) << c.why;
    } else {
      // A refused redirect must be stopped before anything is sent to its target, with or without
      // the key.
      EXPECT_TRUE(moved.empty()) << c.why;
      EXPECT_TRUE(list.error().Text.starts_with(c.error)) << c.why << ": " << list.error().Text;
    }
  }
}

}  // namespace
}  // namespace orvik::test
