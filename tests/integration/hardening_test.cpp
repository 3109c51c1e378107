// Bad input and injected faults, one table per concern: nothing is lost, nothing half-written,
// and the key goes nowhere but the Authorization header of its own server.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "core/http_options.hpp"
#include "core/installer.hpp"
#include "core/login.hpp"
#include "core/spaces.hpp"
#include "core/text.hpp"
#include "core/workspace.hpp"
#include "tests/fake_cloud/tool_release.hpp"
#include "tests/integration/cloud_fixture.hpp"
#include "tests/support/connect_proxy.hpp"
#include "tests/support/fake_tool.hpp"
#include "tests/support/raw_server.hpp"
#include "tests/support/sys_fault.hpp"

namespace orvik::test {
namespace {

namespace fsys = std::filesystem;
using std::chrono::milliseconds;

using Hardening = CloudTest;

TEST_F(Hardening, RedirectsNeverCarryTheKeyAway) {
  FakeCloud other;  // same host, another port
  other.Route("/moved", {.body = R"({"namespaces":[]})"});
  TempDir certs;  // trust both clouds
  WriteFile(certs / "both.pem", ReadFile(cloud.CaFile()) + ReadFile(other.CaFile()));
  ScopedEnv trustBoth("SSL_CERT_FILE", certs / "both.pem");
  const std::string here = cloud.Url(), there = other.Url(), port = std::to_string(cloud.Port());
  cloud.Route("/moved", {.body = R"({"namespaces":[]})"});
  auto to = [](std::string where, int status = 302) {
    return Reply{.status = status, .headers = {{"Location", std::move(where)}}};
  };
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, Reply>> routes;  // on this cloud ("a:") or the other ("b:")
    bool ok;
  } cases[] = {
      {"another host name", {{"a:/api/v2/ns", to("https://localhost:" + port + "/moved")}}, true},
      {"same host, other port", {{"a:/api/v2/ns", to(there + "/moved")}}, true},
      {"https to http", {{"a:/api/v2/ns", to("http://127.0.0.1:" + port + "/moved")}}, false},
      {"a to b to a", {{"a:/api/v2/ns", to(there + "/hop")}, {"b:/hop", to(here + "/moved")}}, true},
      {"a to b to b", {{"a:/api/v2/ns", to(there + "/hop")}, {"b:/hop", to(there + "/moved")}}, true},
      {"307 elsewhere", {{"a:/api/v2/ns", to(there + "/moved", 307)}}, true},
      {"308 elsewhere", {{"a:/api/v2/ns", to(there + "/moved", 308)}}, true},
      {"a loop", {{"a:/api/v2/ns", to(there + "/hop")}, {"b:/hop", to(here + "/api/v2/ns")}}, false},
  };
  auto s = login();
  for (const auto& c : cases) {
    cloud.ClearRequests();
    other.ClearRequests();
    for (const auto& [where, reply] : c.routes) (where[0] == 'a' ? cloud : other).Route(where.substr(2), reply);
    auto list = Namespaces(*s);
    EXPECT_EQ(bool(list), c.ok) << c.why << ": " << (list ? "" : list.error().Text);
    if (!list) { EXPECT_TRUE(list.error().Text.starts_with("连不上云端：")) << c.why; }
    for (const auto& r : other.Requests()) EXPECT_FALSE(r.Has("authorization")) << c.why << ": " << r.target;
    const size_t keyed = std::ranges::count_if(cloud.Requests(), [](auto& r) { return r.Has("authorization"); });
    EXPECT_GE(keyed, 1u) << c.why;
    cloud.Route("/moved", {.body = R"({"namespaces":[]})"});
  }
}

// The redirect followed is the one checked: libcurl's own reading of the Location headers.
TEST_F(Hardening, ThePasswordNeverFollowsARedirectElsewhere) {
  FakeCloud other;  // same host, another port
  other.AddUser("ann", "secret pw", kKey);
  TempDir certs;
  WriteFile(certs / "both.pem", ReadFile(cloud.CaFile()) + ReadFile(other.CaFile()));
  ScopedEnv trustBoth("SSL_CERT_FILE", certs / "both.pem");
  cloud.AddUser("ann", "secret pw", kKey);
  for (const char* here : {"/login-here", "/device/login-here"})
    cloud.Route(here, {.body = std::string(R"({"key":")") + kKey + "\"}"});
  const std::string elsewhere = other.Url() + "/device/login";
  auto to = [](std::vector<std::string> locations, int status) {
    Reply r{.status = status};
    for (auto& l : locations) r.headers.emplace_back("Location", std::move(l));
    return r;
  };
  struct Case {
    const char* why;
    Reply reply;
    std::string error;  // how the failure begins; "" when the login succeeds
  } cases[] = {
      {"307 to another origin", to({elsewhere}, 307), "连不上云端："},
      {"308 to another origin", to({elsewhere}, 308), "连不上云端："},
      {"307 on the same origin", to({"/login-here"}, 307), ""},
      {"307 relative to the path", to({"login-here"}, 307), ""},
      {"two Locations, the first to another origin", to({elsewhere, "/login-here"}, 308), "连不上云端："},
      {"two Locations, the first empty: the second counts", to({"", elsewhere}, 307), "连不上云端："},
      {"two Locations, the first on the same origin", to({"/login-here", elsewhere}, 307), ""},
      {"an empty Location: the 307 is the answer", to({""}, 307), "云端返回 307："},
      {"303 to another origin: a GET without the password", to({elsewhere}, 303), "云端返回 404："},
  };
  for (const auto& c : cases) {
    other.ClearRequests();
    cloud.Route("/device/login", c.reply);
    auto s = LoginWithPassword(cloud.Url(), "ann", "secret pw", "");
    EXPECT_EQ(bool(s), c.error.empty()) << c.why << ": " << (s ? "" : s.error().Text);
    if (!s) {
      EXPECT_TRUE(s.error().Text.starts_with(c.error)) << c.why << ": " << s.error().Text;
      if (c.error == "连不上云端：") { EXPECT_EQ(s.error().Net, NetFailure::Redirect) << c.why; }
    }
    for (const auto& r : other.Requests()) {
      EXPECT_EQ(r.body.find("secret pw"), std::string::npos) << c.why;
      EXPECT_EQ(r.method, "GET") << c.why;
    }
  }
}

TEST(Tls, UntrustedServersNeverSeeTheKey) {
  NoProxyEnv noProxy;
  FakeCloud trusted;  // its CA is the one this process trusts
  ScopedEnv trust("SSL_CERT_FILE", trusted.CaFile());
  struct Case {
    const char* why;
    CloudCert cert;
  } cases[] = {
      {"self-signed", {.selfSigned = true}},
      {"expired", {.options = {.validFromSeconds = -7200, .validUntilSeconds = -3600}}},
      {"wrong host name", {.options = {.dnsNames = {"elsewhere.example"}, .ipAddresses = {"10.9.8.7"}}}},
      {"a CA nobody trusts", {}},  // signed by that cloud's own CA, which is not trusted here
  };
  for (const auto& c : cases) {
    FakeCloud cloud(0, c.cert);
    cloud.AddKey(kKey, kWhoami);
    auto s = LoginWithKey(cloud.Url(), kKey);
    ASSERT_FALSE(s) << c.why;
    EXPECT_TRUE(s.error().Text.starts_with("连不上云端：")) << c.why << ": " << s.error().Text;
    EXPECT_EQ(s.error().Net, NetFailure::Tls) << c.why;
    EXPECT_TRUE(cloud.Requests().empty()) << c.why << ": nothing got past the handshake";
  }
  trusted.AddKey(kKey, kWhoami);
  EXPECT_TRUE(LoginWithKey(trusted.Url(), kKey)) << "and the trusted one works";
}

TEST_F(Hardening, EachRequestEndsAtTheLimitAndOthersGoOn) {
  auto s = login({.Timeout = milliseconds(600)});
  struct Case {
    const char* why;
    Reply reply;
  } cases[] = {
      {"stall before the headers", {.body = "{}", .delay = std::chrono::seconds(5)}},
      {"a body that trickles", {.body = std::string(200, ' ') + "{}", .trickle = milliseconds(50)}},
      {"a body that never ends", {.endless = true}},
  };
  cloud.Route("/api/v2/ns/ann/agents/main/space", {.body = "{}"});
  for (const auto& c : cases) {
    cloud.Route("/api/v2/ns", c.reply);
    auto slow = std::async(std::launch::async, [&] { return Namespaces(*s); });
    // Meanwhile another call on the same session is answered at once.
    auto quick = Space(*s, "ann", "main");
    EXPECT_TRUE(quick) << c.why;
    EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << c.why;
    auto list = slow.get();
    ASSERT_FALSE(list) << c.why;
    EXPECT_EQ(list.error().Net, NetFailure::TimedOut) << c.why << ": " << list.error().Text;
    EXPECT_NE(list.error().NetCode, 0) << "libcurl's own code is kept beside the text";
  }
}

// The tool and the recorded server are replaced whole: a reader, or whoever comes after a crash,
// finds the old file or the new one, never an empty or torn one, and nothing of ours beside it.
TEST(InstallFaults, TheToolAndTheServerAreOldOrNewNeverTorn) {
  const char* steps[] = {"mkdir", "open", "write", "sync", "chmod", "rename"};
  struct Writer {
    const char* what;
    std::function<Result<void>(const std::string&)> write;
    bool makesFolder;
  } writers[] = {
      {"the tool", [](const std::string& p) { return writeExecutable(p, "new"); }, true},
      {"default-server", [](const std::string& p) { return fs::replaceFile(p, "new", 0600); }, false},
  };
  for (const auto& w : writers) {
    for (bool killed : {false, true}) {
      for (int step = w.makesFolder ? 0 : 1; step < 6; ++step) {
        TempDir dir;
        // The folder exists unless the fault is in making it.
        const std::string folder = dir / (step == 0 ? "new/bin" : "bin"), target = folder + "/file";
        if (step != 0) WriteFile(target, "old");
        const std::string why = std::string(w.what) + (killed ? ": killed at " : ": failing ") + steps[step];
        if (!killed) {
          Fault fault;
          Fault::step = step;
          Fault::kill = false;
          Fault::install();
          auto ok = w.write(target);
          ASSERT_FALSE(ok) << why;
          EXPECT_TRUE(ok.error().Text.starts_with(steps[step]) || ok.error().Text.starts_with("rename"))
              << why << ": " << ok.error().Text;
          EXPECT_EQ(ok.error().Errno, EIO) << why;
          if (step != 0) { EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"file"}) << why; }
        } else {
          pid_t child = fork();
          if (child == 0) {
            Fault::step = step;
            Fault::kill = true;
            Fault::install();
            (void)w.write(target);
            _exit(0);
          }
          int status = 0;
          waitpid(child, &status, 0);
          ASSERT_TRUE(WIFSIGNALED(status)) << why;
        }
        if (step == 0) {
          EXPECT_FALSE(fsys::exists(target)) << why;
        } else {
          EXPECT_EQ(ReadFile(target), "old") << why;
        }
      }
    }
  }
}

TEST(HostileBinFolder, InstallsOrRefusesCleanly) {
  struct Case {
    const char* why;
    std::function<void(const TempDir&)> make;
    bool ok;
  } cases[] = {
      {"missing", [](const TempDir&) {}, true},
      {"a link to another folder",
       [](const TempDir& d) {
         fsys::create_directories(d / "elsewhere");
         fsys::create_directories(d / ".local");
         fsys::create_directory_symlink(d / "elsewhere", d / ".local/bin");
       },
       true},
      {"the target is a folder", [](const TempDir& d) { fsys::create_directories(d / ".local/bin/orvik/keep"); },
       false},
      {"a stale temporary file", [](const TempDir& d) { WriteFile(d / ".local/bin/orvik.tmp-desktop", "stale"); },
       true},
  };
  for (const auto& c : cases) {
    TempDir home;
    c.make(home);
    auto ok = writeExecutable(home / ".local/bin/orvik", "new tool");
    EXPECT_EQ(bool(ok), c.ok) << c.why << ": " << (ok ? "" : ok.error().Text);
    if (c.ok) {
      EXPECT_EQ(ReadFile(home / ".local/bin/orvik"), "new tool") << c.why;
      EXPECT_FALSE(fsys::exists(home / ".local/bin/orvik.tmp-desktop")) << c.why;
    } else {
      EXPECT_TRUE(fsys::is_directory(home / ".local/bin/orvik/keep")) << c.why;
    }
  }
  {
    TempDir home;
    WriteFile(home / ".local/bin/orvik", "old tool");
    Fault readOnly;
    Fault::readOnly = true;
    Fault::install();
    auto ok = writeExecutable(home / ".local/bin/orvik", "new tool");
    ASSERT_FALSE(ok) << "read-only";
    EXPECT_EQ(ok.error().Text, "open " + (home / ".local/bin/orvik.tmp-desktop") + ": Permission denied");
    EXPECT_EQ(ReadFile(home / ".local/bin/orvik"), "old tool");
  }
  TempDir linked;
  fsys::create_directories(linked / "elsewhere");
  fsys::create_directories(linked / ".local");
  fsys::create_directory_symlink(linked / "elsewhere", linked / ".local/bin");
  ASSERT_TRUE(writeExecutable(linked / ".local/bin/orvik", "x"));
  EXPECT_TRUE(fsys::is_symlink(linked / ".local/bin")) << "the link stays a link";
  EXPECT_EQ(ReadFile(linked / "elsewhere/orvik"), "x");
}

TEST_F(Hardening, TheKeyLeaksNowhere) {
  // A 500 whose body echoes the request, key and all.
  auto s = login();
  cloud.Route("/api/v2/ns",
              {.status = 500, .body = std::string("GET /api/v2/ns\nAuthorization: Bearer ") + kKey + "\n"});
  auto list = Namespaces(*s);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().Text.find(kKey), std::string::npos) << list.error().Text;
  EXPECT_NE(list.error().Text.find("kyvk_…cdef"), std::string::npos);
  // Cut at 200 bytes: masked before the cut, even where a byte that is not UTF-8 (dropped) splits it.
  const std::string key = kKey, dots(190, '.');
  for (const std::string& body : {dots + key, dots + key.substr(0, 14) + "\xff" + key.substr(14) + " and more"}) {
    cloud.Route("/api/v2/ns", {.status = 502, .body = body});
    EXPECT_EQ(Namespaces(*s).error().Text, "云端返回 502：" + dots + "kyvk_…cd…");
  }
  std::string escaped;  // the key written with JSON escapes, whole once the message decodes
  for (char ch : std::string(kKey)) escaped += fmt::format("\\u{:04x}", ch);
  cloud.Route("/api/v2/ns", {.status = 500, .body = R"({"message":"bad key )" + escaped + R"("})"});
  EXPECT_EQ(Namespaces(*s).error().Text, "云端返回 500：bad key kyvk_…cdef");

  // The tool's output, however the key turns up in it.
  TempDir dir;
  const std::string tool = dir / "orvik";
  WriteFile(tool,
            "#!/bin/sh\nread -r key\nhead -c 1000000 /dev/zero | tr '\\0' y\n"
            "printf '%s' \"$key\" | head -c 9; sleep 0.05; printf '%s\\n' \"$key\" | tail -c +10\n"
            "echo \"again $key\" >&2\n");
  ::chmod(tool.c_str(), 0755);
  auto out = InitWorkspace(*s, tool, dir / "work");
  ASSERT_FALSE(out.Err);
  EXPECT_EQ(out.Log.find(kKey), std::string::npos);
  EXPECT_GE(out.Log.size(), 1000000u);
  EXPECT_EQ(out.Log.substr(1000000), "kyvk_…cdef\nagain kyvk_…cdef\n") << "split across two writes";
}

// A password the cloud echoes back in its refusal goes under a mask, however it is written there.
TEST_F(Hardening, ThePasswordLeaksNowhere) {
  const std::string password = R"(pa"ss/wörd 1)";
  struct Case {
    const char* why;
    std::string body, want;
  } cases[] = {
      {"echoed in a text", R"(bad request: {"username":"ann","password":"pa\"ss\/w\u00f6rd 1"})",
       R"(云端返回 400：bad request: {"username":"ann","password":"****"})"},
      {"echoed in the message", R"({"message":"no user ann with password pa\"ss/wörd 1"})",
       "云端返回 400：no user ann with password ****"},
      {"echoed percent-encoded", "username=ann&password=pa%22ss%2Fw%C3%B6rd%201",
       "云端返回 400：username=ann&password=****"},
  };
  for (const auto& c : cases) {
    cloud.Route("/device/login", {.status = 400, .body = c.body});
    auto s = LoginWithPassword(cloud.Url(), "ann", password, "");
    ASSERT_FALSE(s) << c.why;
    EXPECT_EQ(s.error().Text, c.want) << c.why;
  }
}

// A proxy's own answer is never taken for the cloud's: one that refuses, or whose tunnel leads to a
// TLS that does not hold, is told as what it is (never "HTTP 0" or "云端返回 0"), whichever request
// meets it, and its password reaches no message.
TEST_F(Hardening, AProxysAnswerIsNeverTheClouds) {
  FakeCloud untrusted;  // signed by its own CA, which is not trusted here
  ConnectProxy asksPassword(cloud.Port(), "407 Proxy Authentication Required"), forbids(cloud.Port(), "403 Forbidden"),
      toUntrusted(untrusted.Port());
  const std::string server = "https://cloud.test:" + std::to_string(cloud.Port());  // reached only through a proxy
  const std::string proxy = "环境变量 HTTPS_PROXY 设的代理";
  struct Case {
    const char* why;
    std::string proxy, told;
    NetFailure kind;
  } cases[] = {
      {"a password asked for", asksPassword.Url(),
       proxy + "拒绝转接：它要求先登录代理（HTTP 407），本程序不向代理发送用户名和密码（", NetFailure::Proxy},
      {"the password given refused", "http://ann:s3cret@" + asksPassword.Url().substr(7),
       proxy + "拒绝转接：它不接受代理地址里的用户名和密码（HTTP 407）（", NetFailure::Proxy},
      {"a host it will not reach", forbids.Url(), proxy + "拒绝转接：它不允许连到这个地址（HTTP 403）（",
       NetFailure::Proxy},
      {"a tunnel to a TLS that does not hold", toUntrusted.Url(), "安全连接（TLS）没有建立（", NetFailure::Tls},
      {"nobody listening", "http://ann:s3cret@127.0.0.1:1", proxy + "连不上（", NetFailure::Proxy},
      {"a scheme libcurl does not speak", "ftp://ann:s3cret@127.0.0.1:1", proxy + "用的协议是 \"ftp\"",
       NetFailure::Proxy},
      {"no address at all", "http://ann:s3 cret@127.0.0.1:1", proxy + "的地址写得不对，请求没有发出",
       NetFailure::Proxy},
  };
  const auto failure = [](const auto& result) { return result ? Error{.Text = "no failure"} : result.error(); };
  for (const auto& c : cases) {
    ScopedEnv via("HTTPS_PROXY", c.proxy);
    TempDir elsewhere;
    const std::pair<std::string, Error> met[] = {
        {"连不上云端：", failure(LoginWithKey(server, kKey))},
        {"连不上云端：", failure(LoginWithPassword(server, "ann", "pw", ""))},
        {"下载失败：", failure(InstallOrvik(server, elsewhere.Path()))},
    };
    for (const auto& [prefix, e] : met) {
      EXPECT_TRUE(e.Text.starts_with(prefix + c.told)) << c.why << ": " << e.Text;
      EXPECT_EQ(e.Net, c.kind) << c.why << ": " << e.Text;
      EXPECT_EQ(e.Text.find("s3"), std::string::npos) << c.why << ": the proxy's password in " << e.Text;
    }
  }
}

// A reply that is no HTTP, or whose coding does not come undone, says so: not "转向没有被跟随", not
// words that read like a full disk.
TEST_F(Hardening, RepliesThatAreNoHttpOrDoNotDecodeSaySo) {
  const std::string gzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\x54\xb2\x32\xac\x05\x00\xaf\xac\x1b\x56\x07\x00\x00\x00",
      27);
  struct Case {
    const char* why;
    std::string reply, text;
  } cases[] = {
      {"HTTP/0.9", "hello there\r\n", "连不上云端：云端的答复不是 HTTP（Received HTTP/0.9 when not allowed）"},
      {"bytes after the gzip body",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 31\r\n\r\n" + gzip + "junk",
       "云端发来的压缩内容解不开（压缩数据的结尾之后还有多余的字节）"},
  };
  for (const auto& c : cases) {
    RawServer raw(c.reply);
    Session bare{.Server = raw.Url(), .Key = Secret(kKey)};
    auto doc = Item(bare, "ann", "main", "doc", "a.md");
    ASSERT_FALSE(doc) << c.why;
    EXPECT_EQ(doc.error().Text, c.text) << c.why;
    EXPECT_EQ(doc.error().Net, NetFailure::Broken) << c.why;
  }
}

TEST_F(Hardening, LocalFilesAreReadWithBoundsAndNeverWrittenThroughALink) {
  const std::string state = home / ".config/kyv";
  auto savedWith = [&](const std::string& auth) {
    WriteFile(state + "/orvik.json",
              R"({"server":")" + cloud.Url() + R"(","ns":"a","agent":"b","auth":")" + auth + "\"}");
    auto s = LoadSaved(home.Path());
    return s ? std::string("logged in") : s.error().Text;
  };
  ::mkfifo((home / "fifo").c_str(), 0600);
  WriteFile(home / "big.auth", std::string(1 << 20, 'k'));
  EXPECT_EQ(savedWith("/dev/zero"), "/dev/zero 不是普通文件") << "no endless read";
  EXPECT_EQ(savedWith(home / "fifo"), home / "fifo" + " 不是普通文件") << "no wait for a writer";
  EXPECT_EQ(savedWith(home / "big.auth"), home / "big.auth" + " 超过 65536 字节，没有读取");

  // ~/.zprofile as a FIFO: refused at once, not waited on.
  TempDir other;
  ::mkfifo((other / ".zprofile").c_str(), 0600);
  auto added = EnsurePath(other.Path());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().Text, other / ".zprofile" + " 不是普通文件");

  // A link, or anything but a file, planted at default-server is neither written through nor replaced.
  PublishTool(cloud, {});
  WriteFile(home / "victim", "keep");
  fsys::create_directories(state);
  fsys::remove(state + "/orvik.json");
  fsys::create_symlink(home / "victim", state + "/default-server");
  auto v = InstallOrvik(cloud.Url(), home.Path());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Text, state + "/default-server 不是普通文件");
  EXPECT_EQ(ReadFile(home / "victim"), "keep");
  EXPECT_TRUE(fsys::is_symlink(state + "/default-server"));
  fsys::remove(state + "/default-server");
  ::mkfifo((state + "/default-server").c_str(), 0600);
  EXPECT_EQ(InstallOrvik(cloud.Url(), home.Path()).error().Text, state + "/default-server 不是普通文件");
  EXPECT_EQ(FilesIn(state), std::vector<std::string>{"default-server"}) << "the FIFO stays, and nothing of ours";
}

// An older libcurl (before 7.85) refuses the text form of the protocol option: the bit mask then
// keeps the same rule; a libcurl that refuses that as well sends nothing.
struct OlderLibcurl {
  static inline http::OptionCalls real = http::optionCalls();
  static inline bool refuseMasks = false;
  static inline std::vector<std::pair<int, long>> numbers;
  OlderLibcurl() {
    numbers.clear();
    http::optionCalls().text = [](void* easy, int option, const char* value) {
      if (option == CURLOPT_PROTOCOLS_STR) return int(CURLE_UNKNOWN_OPTION);
      return real.text(easy, option, value);
    };
    http::optionCalls().number = [](void* easy, int option, long value) {
      numbers.emplace_back(option, value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      if (refuseMasks && option == CURLOPT_PROTOCOLS) return int(CURLE_UNKNOWN_OPTION);
#pragma GCC diagnostic pop
      return real.number(easy, option, value);
    };
  }
  ~OlderLibcurl() {
    http::optionCalls() = real;
    refuseMasks = false;
  }
  static long value(int option) {
    for (auto [o, v] : numbers)
      if (o == option) return v;
    return -1;
  }
};

TEST_F(Hardening, AnOlderLibcurlKeepsTheRulesOrSendsNothing) {
  auto s = login();
  OlderLibcurl older;
  cloud.Route("/api/v2/ns", {.body = R"({"namespaces":[]})"});
  EXPECT_TRUE(Namespaces(*s));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  EXPECT_EQ(OlderLibcurl::value(CURLOPT_PROTOCOLS), long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#pragma GCC diagnostic pop
  cloud.Route("/api/v2/ns", {.status = 302,
                             .headers = {{"Location", "http://127.0.0.1:" + std::to_string(cloud.Port()) + "/moved"}}});
  auto down = Namespaces(*s);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Net, NetFailure::Redirect) << "once on https, stay on https: " << down.error().Text;

  OlderLibcurl::refuseMasks = true;
  cloud.ClearRequests();
  auto refused = Namespaces(*s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text, "连不上云端：这个 libcurl 不接受 CURLOPT_PROTOCOLS，为安全起见请求没有发出");
  EXPECT_EQ(refused.error().Net, NetFailure::Unsafe);
  EXPECT_TRUE(cloud.Requests().empty());
}

// A TLS backend that reads no folder of CAs (Secure Transport) refuses CURLOPT_CAPATH: SSL_CERT_DIR
// is then left out, and the requests go on with the trust they have.
struct NoCaFolder {
  static inline http::OptionCalls real = http::optionCalls();
  NoCaFolder() {
    http::optionCalls().text = [](void* easy, int option, const char* value) {
      if (option == CURLOPT_CAPATH || option == CURLOPT_PROXY_CAPATH) return int(CURLE_NOT_BUILT_IN);
      return real.text(easy, option, value);
    };
  }
  ~NoCaFolder() { http::optionCalls() = real; }
};

TEST_F(Hardening, ACaFolderTheTlsBackendRefusesIsLeftOut) {
  ScopedEnv folder("SSL_CERT_DIR", home.Path());
  NoCaFolder backend;
  auto s = LoginWithKey(cloud.Url(), kKey);
  EXPECT_TRUE(s) << s.error().Text;
}

TEST(RequestLimit, SixtySecondsUnlessSetOtherwise) {
  OlderLibcurl seen;  // records the numbers set
  http::Client().Send({.Url = "https://127.0.0.1:1/"});
  // What is left of it once the proxy is chosen: all of it but the milliseconds that took.
  EXPECT_LE(OlderLibcurl::value(CURLOPT_TIMEOUT_MS), 60000);
  EXPECT_GT(OlderLibcurl::value(CURLOPT_TIMEOUT_MS), 59000);
}

}  // namespace
}  // namespace orvik::test
