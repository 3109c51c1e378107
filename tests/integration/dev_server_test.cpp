// The development server as a browser and as another local process see it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include "page/assets.hpp"
#include "service/app.hpp"
#include "service/app_bridge.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tests/support/socket_util.hpp"
#include "tools/panel-dev/dev_server.hpp"
#include "tools/panel-dev/door.hpp"

// Handed to posix_spawn below, so that the child inherits this process's environment, including
// the SSL_CERT_FILE by which the fixture makes the fake cloud trusted. POSIX leaves it to the
// program to declare this variable.
extern char** environ;

namespace orvik::test {
namespace {

using namespace std::chrono_literals;

// "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9. An
// empty response, as from a connection already closed, gives 0, which the tests below count on
// when they ask whether a connection still answers.
int statusOf(const std::string& response) {
  return response.starts_with("HTTP/1.1 ") ? std::stoi(response.substr(9, 3)) : 0;
}

// A running server with a page's bridge behind it, shared by the tests below. The order of the
// members is the order of construction: the app needs the server's Host, the bridge needs the app,
// and port and origin need the server's port. That port is read before the constructor's body
// calls Start(), so it has to be settled as soon as the server object exists.
class DevServerTest : public CloudTest {
 protected:
  DevServerTest() {
    // The bridge is in place before the server starts, so that no request can arrive with nothing
    // to answer it.
    server.Serve(bridge);
    server.Start();
  }
  tools::DevServer server;
  App app{Paths{home.Path()}, {.Platform = {"darwin", "arm64"}}, server.Host()};
  page::Bridge bridge = BindApp(app);
  std::string port = std::to_string(server.Port());
  std::string origin = "http://127.0.0.1:" + port;
};

TEST_F(DevServerTest, AnswersOnlyItsOwnPage) {
  // Logout needs no session and answers with an empty result, so the status depends on the
  // headers, method and path alone.
  const std::string body = R"({"name":"orvik.App.Logout","args":[]})";
  const std::string token = server.Token();
  // The wrong token drops the first character and adds a 0 at the end, which keeps its length, so
  // a check of length alone would not pass. The two GETs on the bridge's path fix the order of
  // checks: without the token the answer is 403, and only with it does the wrong method show as
  // 405.
  struct Case {
    const char* why;
    std::string method, path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"token header", "POST", "/_shell/call", {{"X-Orvik-Token", token}}, 200},
      // A browser sends a host's cookies to every port of it: a token there would reach any server.
      {"the token in a cookie, with our origin",
       "POST",
       "/_shell/call",
       {{"Cookie", "a=b; orvik_token_" + port + "=" + token}, {"Origin", origin}},
       403},
      {"the token as any cookie",
       "POST",
       "/_shell/call",
       {{"Cookie", "orvik_token=" + token}, {"Origin", origin}},
       403},
      {"localhost with our port",
       "POST",
       "/_shell/call",
       {{"X-Orvik-Token", token}, {"Host", "localhost:" + port}},
       200},
      {"our origin", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Origin", origin}}, 200},
      {"no token", "POST", "/_shell/call", {}, 403},
      {"wrong token", "POST", "/_shell/call", {{"X-Orvik-Token", token.substr(1) + "0"}}, 403},
      {"empty token", "POST", "/_shell/call", {{"X-Orvik-Token", ""}}, 403},
      {"foreign origin", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Origin", "http://evil.example"}}, 403},
      {"another port's origin",
       "POST",
       "/_shell/call",
       {{"X-Orvik-Token", token}, {"Origin", "http://127.0.0.1:1"}},
       403},
      {"rebound host name", "POST", "/_shell/call", {{"X-Orvik-Token", token}, {"Host", "evil.example:" + port}}, 403},
      {"rebound host, page", "GET", "/", {{"Host", "evil.example"}}, 403},
      {"bridge wants POST", "GET", "/_shell/call", {{"X-Orvik-Token", token}}, 405},
      {"bridge wants the token first", "GET", "/_shell/call", {}, 403},
      {"events want the token too", "POST", "/_shell/events", {}, 403},
      {"page", "GET", "/", {}, 200},
      {"runtime module", "GET", "/_shell/runtime.js", {}, 200},
      {"no such file", "GET", "/nope.js", {}, 404},
      {"no other methods", "PUT", "/", {}, 405},
  };
  httplib::Client client("127.0.0.1", server.Port());
  for (const auto& c : cases) {
    auto res = c.method == "POST"  ? client.Post(c.path, c.headers, body, "application/json")
               : c.method == "PUT" ? client.Put(c.path, c.headers, body, "application/json")
                                   : client.Get(c.path, c.headers);
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, c.status) << c.why;
    // The POSTs that succeed are all bridge calls; a GET that succeeds brings a page or a script,
    // whose body is not compared here.
    if (c.status == 200 && c.method == "POST") { EXPECT_EQ(res->body, R"({"result":{}})") << c.why; }
  }
}

TEST_F(DevServerTest, ServesThePageWithThePolicyAndNeverACookie) {
  httplib::Client client("127.0.0.1", server.Port());
  auto page = client.Get("/?token=" + server.Token());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(page->has_header("Set-Cookie")) << "the page keeps the token in its tab";
  // Comparing with the asset reply itself, not with a copied list, makes this test follow the
  // headers when the shell's answer changes.
  for (const page::Header& h : page::RespondWithAsset("/").Headers)
    EXPECT_EQ(page->get_header_value(std::string(h.Name)), h.Value) << "the shell's own answer: " << h.Name;
  auto runtime = client.Get("/_shell/runtime.js");
  EXPECT_EQ(runtime->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(runtime->body.find("export function call"), std::string::npos);
  EXPECT_NE(client.Get("/nope")->get_header_value("Content-Security-Policy"), "") << "errors carry the policy too";
}

// What another local process might send: each is refused before the server holds much of it.
TEST_F(DevServerTest, HostileRequestsAreRefusedEarly) {
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  const std::string token = "X-Orvik-Token: " + server.Token() + "\r\n";
  // Left without the blank line that ends a head, so that each case can add its own header lines
  // and then close it.
  const std::string call = "POST /_shell/call HTTP/1.1\r\n" + host;
  // Only heads are sent, never a body, so each status has to be decided from the header lines
  // alone. The length of 2000000000, for one, is refused with 413 while not a byte of the body has
  // come. The first two cases differ only in the token: without it the answer is 403, and the
  // chunked coding is not even mentioned.
  struct Case {
    const char* why;
    std::string head;
    int status;
  } cases[] = {
      {"a chunked body without the token", call + "Transfer-Encoding: chunked\r\n\r\n", 403},
      {"a chunked body with the token", call + token + "Transfer-Encoding: chunked\r\n\r\n", 501},
      {"a gzip-coded call", call + token + "Content-Encoding: gzip\r\nContent-Length: 10\r\n\r\n", 415},
      {"a length past the cap", call + token + "Content-Length: 2000000000\r\n\r\n", 413},
      {"a body without a length", call + token + "\r\n", 411},
      {"a length that is not a number", call + token + "Content-Length: 1e3\r\n\r\n", 400},
      {"a header given twice", call + token + token + "Content-Length: 0\r\n\r\n", 400},
      {"a folded header line", call + token + "X: a\r\n b\r\n\r\n", 400},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 403},
      {"not HTTP/1.x", "GET / HTTP/2.0\r\n" + host + "\r\n", 400},
      {"a head past 16 KiB", "GET / HTTP/1.1\r\n" + host + "X: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"many small header lines",
       "GET / HTTP/1.1\r\n" + host +
           [] {
             std::string many;
             // The 100 lines come to 10 × 8 + 90 × 9 = 890 bytes, far below the 16 KiB limit of
             // the case above, so it is their number that gets them refused, with 400 and not 431.
             for (int i = 0; i < 100; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
             return many;
           }() +
           "\r\n",
       400},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case, since a refusal may end the one it came on.
    RawClient raw(server.Port());
    raw.send(c.head);
    const std::string response = raw.receive();
    EXPECT_EQ(statusOf(response), c.status) << c.why << "\n" << response.substr(0, 200);
  }
}

// Connection is a list: "close" anywhere in it ends the connection after the reply.
TEST_F(DevServerTest, ConnectionCloseAnywhereInTheListCloses) {
  // The last case, "closed", begins with the word looked for but is a different list entry, so a
  // plain search for "close" in the header would fail here.
  struct Case {
    std::string connection;  // "" for none
    bool closes;
  } cases[] = {
      {"", false},       {"keep-alive", false},       {"close", true},
      {"Close", true},   {"keep-alive, close", true}, {"close,keep-alive", true},
      {"closed", false},
  };
  const std::string get = "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n";
  for (const auto& c : cases) {
    RawClient raw(server.Port());
    raw.send(get + (c.connection.empty() ? "" : "Connection: " + c.connection + "\r\n") + "\r\n");
    // A connection kept open has no end to read up to, so the reading stops at the last 16 bytes
    // of the file, or after three seconds.
    const std::string first =
        raw.receive(3000ms, page::FindAsset("/app.js")->Bytes.substr(page::FindAsset("/app.js")->Bytes.size() - 16));
    EXPECT_EQ(statusOf(first), 200) << c.connection;
    EXPECT_EQ(first.find("Connection: close\r\n") != std::string::npos, c.closes) << c.connection;
    // This second request asks for a close itself, so that the reading ends with the connection.
    // If the first reply already closed it, nothing comes back, statusOf gives 0, and that matches
    // closes being true.
    raw.send(get + "Connection: close\r\n\r\n");
    EXPECT_EQ(statusOf(raw.receive()) == 200, !c.closes) << c.connection << ": a second request on the connection";
  }
}

TEST_F(DevServerTest, FilesComeWholeWhateverRangeIsAsked) {
  std::string ranges = "Range: bytes=0-0";
  // Asks for 1800 ranges of one byte each: 0-0,1-1 and so on up to 1799-1799. The header line
  // comes to about 15.8 KB, which keeps the head just under the 16 KiB limit; some 60 ranges more
  // and the server would answer 431 instead of the file.
  for (int i = 1; i < 1800; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i);
  RawClient raw(server.Port());
  raw.send("GET /app.js HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + ranges + "\r\nConnection: close\r\n\r\n");
  const std::string response = raw.receive();
  EXPECT_EQ(statusOf(response), 200);
  const std::string_view file = page::FindAsset("/app.js")->Bytes;
  // The four bytes of the blank line are taken off along with the head, leaving the length of the
  // body. One range honoured would make it 1 byte, and many would add a multipart wrapping.
  EXPECT_EQ(response.size() - response.find("\r\n\r\n") - 4, file.size());
}

// Another local user holding connections without the token never keeps the page's calls out: they
// wait at the door, the oldest closed to make room (a client may find an idle connection closed at
// any time), and only requests with the token take a thread.
TEST_F(DevServerTest, TokenHoldersFindRoomWhateverHoldsTheRest) {
  const std::string get = "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n";
  const std::string_view js = page::FindAsset("/app.js")->Bytes;
  std::string again;
  // The replies to a thousand requests for the script, none of them read, pile up until the server
  // can no longer write to the connection.
  for (int i = 0; i < 1000; ++i) again += get;
  struct Case {
    const char* why;
    std::function<void(RawClient&)> hold;
  } cases[] = {
      {"connections that send nothing", [](RawClient&) {}},
      {"keep-alive connections between requests",
       [&](RawClient& r) {
         r.send(get);
         r.receive(3000ms, js.substr(js.size() - 16));
       }},
      {"connections that ask again and again and never read", [&](RawClient& r) { r.send(again); }},
  };
  httplib::Client client("127.0.0.1", server.Port());
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<RawClient>> held;
    // One connection for every place that the two limits allow together, so the call below gets in
    // only if room is made for it.
    for (size_t i = 0; i < tools::kMaxVisitors + tools::kMaxConnections; ++i) {
      // The connections stay open until held goes out of scope at the end of the round, after the
      // call has been answered.
      held.push_back(std::make_unique<RawClient>(server.Port()));
      c.hold(*held.back());
    }
    auto res = client.Post("/_shell/call", {{"X-Orvik-Token", server.Token()}},
                           R"({"name":"orvik.App.Logout","args":[]})", "application/json");
    ASSERT_TRUE(res) << c.why << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << c.why;
  }
  // The connections of the last round are closed by now, and this request carries no token:
  // visitors without one are served again.
  auto page = client.Get("/");
  ASSERT_TRUE(page) << "and the page for everyone once they are gone";
  EXPECT_EQ(page->status, 200);
}

// A local process that opens connections without the token as fast as it can, silent or asking for
// the page, never keeps the page out: each of its calls, on a new connection, is answered meanwhile.
TEST_F(DevServerTest, TokenHoldersAreServedWhileACrowdConnects) {
  std::atomic<bool> going{true};
  std::atomic<long> opened{0};
  const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n";
  std::vector<std::thread> crowd;
  // Two threads: one opens connections and stays silent, the other asks for the page on each.
  for (bool asks : {false, true})
    crowd.emplace_back([&, asks] {
      // A deque can drop its oldest element without moving the rest, so the connections still held
      // stay where they are.
      std::deque<RawClient> held;
      while (going) {
        if (held.emplace_back(server.Port()).fd >= 0) ++opened;
        if (asks) held.back().send(get);
        // Each thread keeps at most half of the visitors' limit, so the two together can fill it
        // but keep replacing their oldest connections with new ones.
        if (held.size() > tools::kMaxVisitors / 2) held.pop_front();
      }
    });
  while (opened < 1000) std::this_thread::yield();
  // By now a thousand connections have been opened, so the calls run against a crowd already in
  // full flow.
  for (int i = 0; i < 20; ++i) {
    httplib::Client client("127.0.0.1", server.Port());
    auto res = client.Post("/_shell/call", {{"X-Orvik-Token", server.Token()}},
                           R"({"name":"orvik.App.Logout","args":[]})", "application/json");
    ASSERT_TRUE(res) << "call " << i << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << "call " << i;
  }
  // The crowd loops until this is cleared; joining before it would wait for ever.
  going = false;
  for (auto& t : crowd) t.join();
}

// A reply goes out before its deadline or not at all: a client that never reads holds neither a
// thread nor the reply past it.
TEST_F(DevServerTest, AReplyPastItsDeadlineIsDropped) {
  // A second server with a deadline of 500 ms, so that the two seconds of sleep below are four
  // times as long. It serves the fixture's bridge, so the login on app holds for it too.
  tools::DevServer quick(0, 500ms);
  quick.Serve(bridge);
  quick.Start();
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  // 24 MiB is meant to be more than the socket buffers take in, so a reply of this size cannot be
  // finished while the client does not read.
  const std::string doc(24 << 20, 'd');
  cloud.Route("/api/v2/ns/ann/agents/main/docs?raw=1&path=big.md", {.body = doc, .contentType = "text/plain"});
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = R"({"a":")" + doc + R"("})"});
  const std::string host = "Host: 127.0.0.1:" + std::to_string(quick.Port()) + "\r\n";
  auto post = [&](const std::string& call) {
    return "POST /_shell/call HTTP/1.1\r\n" + host + "X-Orvik-Token: " + quick.Token() +
           "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call;
  };
  std::string again;
  for (int i = 0; i < 1000; ++i) again += "GET /app.js HTTP/1.1\r\n" + host + "\r\n";
  // Counts the places where the text occurs, moving on by one character after each; with status
  // lines this gives the number of replies that began.
  auto count = [](const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  struct Case {
    const char* why;
    std::string request;
    // A reply with the 24 MiB in it is longer than they are, because of its head and the JSON
    // around them. For the repeated requests, whole means a thousand status lines.
    std::function<bool(const std::string&)> whole;  // whether all that was asked for came
  } cases[] = {
      {"a token holder that never reads a large reply",
       post(R"({"name":"orvik.App.Item","args":["ann","main","doc","big.md"]})"),
       [&](const std::string& got) { return got.size() > doc.size(); }},
      {"a token holder that never reads a large record sent as it arrives",
       post(R"({"name":"orvik.App.Space","args":["ann","main"]})"),
       [&](const std::string& got) { return got.size() > doc.size(); }},
      {"a client that asks again and again and never reads", again,
       [&](const std::string& got) { return count(got, "HTTP/1.1 200 OK") == 1000; }},
  };
  for (const auto& c : cases) {
    RawClient raw(quick.Port());
    ASSERT_TRUE(raw.send(c.request)) << c.why;
    // Polling shows that the first bytes have come without taking any of them, so the buffers stay
    // as full as the server made them.
    pollfd begun{raw.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&begun, 1, 30000), 1) << c.why << ": the reply began";
    std::this_thread::sleep_for(2s);  // well past its deadline, without reading a byte
    // Collects what was left in the buffers when the reply was dropped: its beginning, but not all
    // of it.
    const std::string got = raw.receive(3000ms);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK")) << c.why;
    EXPECT_FALSE(c.whole(got)) << c.why << ": " << got.size() << " bytes came";
  }
}

// A large record goes out as it arrives, chunked; a small one, or a fault found at once, whole. A
// fault found after much of the record went follows it on a line of its own (the page's runtime
// reads it as the call's error), and the connection goes on to the next call.
TEST_F(DevServerTest, ALargeRecordGoesOutAsItArrives) {
  ASSERT_TRUE(app.Login(LoginMode::Key, cloud.Url(), "", kKey));
  // The 3 MiB of spaces stand between array elements, where JSON allows them, so the record is
  // large and still valid. The Chinese name comes after them, near the end.
  const std::string many = R"({"projects":[)" + std::string(3 << 20, ' ') + R"({"name":"中文"}]})";
  // The bracket added to the third record is wrong only at its last byte, when much has already
  // gone out; the fourth begins with a bracket instead of a brace, so it fails before anything is
  // sent and its error can go whole.
  struct Case {
    const char* why;
    std::string record;
    bool chunked, late;  // sent as it arrived; failed after much of it went
  } cases[] = {
      {"a large record", many, true, false},
      {"a small one", R"({"a":1})", false, false},
      {"a fault at the end of a large record", many + "]", true, true},
      {"a fault at once", "[" + std::string(3 << 20, ' ') + "]", false, false},
  };
  httplib::Client client("127.0.0.1", server.Port());
  client.set_keep_alive(true);
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = c.record});
    // The same query made directly on the app yields the record or the error text from which the
    // expected reply is built, so the test does not spell out the wording of any error.
    const auto whole = app.Space("ann", "main");
    const std::string want =
        whole ? std::string(page::kResultHead) + whole->Text + "}" : page::ErrorReply(whole.error().Text);
    auto res = client.Post("/_shell/call", {{"X-Orvik-Token", server.Token()}},
                           R"({"name":"orvik.App.Space","args":["ann","main"]})", "application/json");
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->get_header_value("Transfer-Encoding") == "chunked", c.chunked) << c.why;
    // The body of a late failure has two parts: the start of a result that is never completed,
    // then a newline and the usual error reply. The first part cannot be taken back once sent, so
    // the second has to overrule it.
    if (c.late) {
      EXPECT_TRUE(res->body.starts_with(std::string(page::kResultHead) + R"({"projects":[ )")) << c.why;
      EXPECT_TRUE(res->body.ends_with("\n" + want)) << c.why << ": " << res->body.substr(res->body.size() - 200);
    } else {
      // EXPECT_EQ would print both strings on a failure, 3 MiB each; this way only the first 200
      // bytes are shown.
      EXPECT_TRUE(res->body == want) << c.why << ": " << res->body.substr(0, 200);
    }
  }
  // HTTP/1.0 knows no chunks: the large record goes whole, and the connection closes after it.
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = many});
  const std::string call = R"({"name":"orvik.App.Space","args":["ann","main"]})";
  RawClient old(server.Port());
  ASSERT_TRUE(old.send("POST /_shell/call HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\nX-Orvik-Token: " +
                       server.Token() + "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n\r\n" + call));
  const std::string got = old.receive();
  EXPECT_EQ(got.find("Transfer-Encoding"), std::string::npos);
  // The body has to follow the blank line at once and end with the connection; chunk sizes between
  // them would break the match.
  EXPECT_TRUE(got.ends_with("\r\n\r\n" + std::string(page::kResultHead) + many + "}")) << got.substr(0, 300);
}

// SIGINT and SIGTERM stop the development server the way the program quits: the setup running is
// asked to stop, and its temporary file goes with it.
TEST_F(DevServerTest, ASignalStopsItTheWayTheProgramQuits) {
  // 1 MiB at 64 KiB a second takes about 16 seconds, which leaves time to send the signal while
  // the build is still arriving. It is published uncompressed, since a run of one letter would
  // shrink to almost nothing.
  PublishTool(cloud, {.binary = std::string(1 << 20, 'x'), .listGz = false, .bytesPerSecond = 64 << 10});
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    WriteFile(dir / ".local/bin/orvik", "old tool");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the writing end of the pipe; the reading end stays with
    // this process alone.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string home = dir.Path();
    const char* argv[] = {ORVIK_PANEL_DEV, "--home", home.c_str(), "--target", "darwin/arm64", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ORVIK_PANEL_DEV, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // This process has closed its own writing end, so if the child exits without printing a line
    // the read returns 0 and the loop ends instead of hanging.
    std::string line;  // panel: http://127.0.0.1:PORT/?token=TOKEN
    for (char ch = 0; ::read(out[0], &ch, 1) == 1 && ch != '\n';) line += ch;
    ::close(out[0]);
    const size_t colon = line.rfind(':'), slash = line.find('/', colon), equals = line.rfind('=');
    ASSERT_TRUE(line.starts_with("panel: ") && equals != std::string::npos) << line;
    httplib::Client client("127.0.0.1", std::stoi(line.substr(colon + 1, slash - colon - 1)));
    client.set_read_timeout(60);
    const httplib::Headers token = {{"X-Orvik-Token", line.substr(equals + 1)}};
    auto call = [&](const std::string& body) { return client.Post("/_shell/call", token, body, "application/json"); };
    // The child has an App of its own in another process, so it has to be logged in over HTTP; the
    // fixture's app plays no part here.
    auto login = call(R"({"name":"orvik.App.Login","args":["key",")" + cloud.Url() + R"(","",")" + kKey + R"("]})");
    ASSERT_TRUE(login && login->body.starts_with(R"({"result":)")) << (login ? login->body : "no answer");

    // The call is answered only when the setup ends, so it waits on a thread of its own while this
    // one watches the download and sends the signal.
    std::thread setup([&] { call(R"({"name":"orvik.App.Setup","args":["",false,"s"]})"); });
    const std::string scratch = dir / ".local/bin/orvik.tmp-desktop";
    // Waits up to 3000 × 10 ms = 30 seconds for the temporary file, the sign that the setup has
    // begun to write.
    for (int i = 0; i < 3000 && !std::filesystem::exists(scratch); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(scratch)) << "the build is on its way";
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    setup.join();
    // WIFEXITED tells an orderly exit from death by the signal itself, in which case nothing would
    // have been tidied up.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(sig) << ": status " << status;
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir / ".local/bin")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"orvik"}) << strsignal(sig);
    EXPECT_EQ(ReadFile(dir / ".local/bin/orvik"), "old tool") << strsignal(sig);
  }
}

// A page listening for events, as the runtime does.
std::unique_ptr<RawClient> listenForEvents(tools::DevServer& server) {
  auto raw = std::make_unique<RawClient>(server.Port());
  raw->send("POST /_shell/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
            "\r\nX-Orvik-Token: " + server.Token() + "\r\nContent-Length: 0\r\n\r\n");
  // Waits for the first line of the stream, so that the server already counts this listener when
  // the test goes on; an event sent sooner could miss it.
  EXPECT_NE(raw->receive(3000ms, ": ready\n\n").find("text/event-stream"), std::string::npos);
  return raw;
}

// Whether the server has closed the connection (waiting a while for it).
bool closedByServer(const RawClient& raw) {
  pollfd p{raw.fd, POLLIN, 0};
  char byte = 0;
  // A recv of 0 means that the other side closed in good order. Data still waiting, an error or
  // ten quiet seconds all give false, so read a stream's events before asking.
  return ::poll(&p, 1, 10000) == 1 && ::recv(raw.fd, &byte, 1, 0) == 0;
}

TEST_F(DevServerTest, EventsReachEveryPageListening) {
  auto a = listenForEvents(server), b = listenForEvents(server);
  server.Emit("bad\nname", "{}");  // would forge a frame: not sent
  server.Host().Emit("orvik.test", R"({"n":1})");
  const std::string event = "event: orvik.test\ndata: {\"n\":1}\n\n";
  // Compared as a whole, so anything sent for the bad name before this event would show up in
  // front of it.
  EXPECT_EQ(a->receive(3000ms, event), event);
  EXPECT_EQ(b->receive(3000ms, event), event);
}

// Event streams are counted apart from the calls: however many a token holder opens, a call finds
// its room, the oldest streams closing to make room for new ones; a stream its page closes is noticed
// at once (not at its next ping) and frees its place.
TEST_F(DevServerTest, EventStreamsNeverTakeTheCallsRoom) {
  std::vector<std::unique_ptr<RawClient>> streams;
  // Opens more streams than may stay, by the number of connections allowed for calls. Were the
  // limits 4 connections and 3 streams, 7 would be opened here, the first 4 closed, and the last 3
  // kept.
  for (size_t i = 0; i < tools::kMaxConnections + tools::kMaxStreams; ++i) streams.push_back(listenForEvents(server));
  httplib::Client client("127.0.0.1", server.Port());
  auto res = client.Post("/_shell/call", {{"X-Orvik-Token", server.Token()}},
                         R"({"name":"orvik.App.Logout","args":[]})", "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // The index of the oldest stream that stays; the one before it is the last that had to go, and
  // checking both ends shows that the oldest went first.
  const size_t kept = streams.size() - tools::kMaxStreams;
  EXPECT_TRUE(closedByServer(*streams.front())) << "the oldest stream made room";
  EXPECT_TRUE(closedByServer(*streams[kept - 1]));

  ::shutdown(streams.back()->fd, SHUT_WR);  // its page goes
  EXPECT_TRUE(closedByServer(*streams.back())) << "noticed at once";
  auto newcomer = listenForEvents(server);  // takes the place it left: no other stream goes
  const std::string event = "event: orvik.test\ndata: {}\n\n";
  server.Emit("orvik.test", "{}");
  // Stops before the last stream, whose page has gone. That all the others still get the event
  // shows that the newcomer pushed none of them out.
  for (size_t i = kept; i + 1 < streams.size(); ++i) EXPECT_EQ(streams[i]->receive(3000ms, event), event) << i;
  EXPECT_EQ(newcomer->receive(3000ms, event), event);
}

}  // namespace
}  // namespace orvik::test
