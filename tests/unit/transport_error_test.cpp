#include <gtest/gtest.h>

#include "core/transport_error.hpp"

namespace orvik::http {
namespace {

// Whatever fails on the way to the cloud is told as what it is: the proxy's failure as the proxy's,
// naming where it was set, and libcurl's words in brackets.
TEST(TransportError, EachFailureIsToldAsWhatItIs) {
  const ProxyChoice env{.Proxy = "http://127.0.0.1:3128", .From = "HTTPS_PROXY"};
  const ProxyChoice withPassword{.Proxy = "http://ann:pw@127.0.0.1:3128", .From = "https_proxy"};
  const ProxyChoice system{.Proxy = "http://sp:3128"};
  const std::string tunnel407 = "CONNECT tunnel failed, response 407";
  struct Case {
    const char* why;
    HopFailure failure;
    ProxyChoice proxy;
    std::string text;
    NetFailure kind;
  } cases[] = {
      {"nobody at the proxy",
       {CURLE_COULDNT_CONNECT, "Failed to connect", 0, true},
       env,
       "环境变量 HTTPS_PROXY 设的代理连不上（Failed to connect）",
       NetFailure::Proxy},
      {"no such proxy host",
       {CURLE_COULDNT_RESOLVE_PROXY, "x", 0, true},
       env,
       "找不到环境变量 HTTPS_PROXY 设的代理的主机（x）",
       NetFailure::Proxy},
      {"a password asked for",
       {CURLE_RECV_ERROR, tunnel407, 407, true},
       env,
       "环境变量 HTTPS_PROXY 设的代理拒绝转接：它要求先登录代理（HTTP 407），本程序不向代理发送用户名和密码（" +
           tunnel407 + "）",
       NetFailure::Proxy},
      {"the password given refused",
       {CURLE_RECV_ERROR, tunnel407, 407, true},
       withPassword,
       "环境变量 https_proxy 设的代理拒绝转接：它不接受代理地址里的用户名和密码（HTTP 407）（" + tunnel407 + "）",
       NetFailure::Proxy},
      {"a host it will not reach",
       {CURLE_RECV_ERROR, "r", 403, true},
       system,
       "系统设置的代理拒绝转接：它不允许连到这个地址（HTTP 403）（r）",
       NetFailure::Proxy},
      {"a status without a name",
       {CURLE_RECV_ERROR, "r", 418, true},
       system,
       "系统设置的代理拒绝转接：它答复 HTTP 418（r）",
       NetFailure::Proxy},
      {"its own TLS, short of a tunnel",
       {CURLE_SSL_CONNECT_ERROR, "t", 0, true},
       env,
       "环境变量 HTTPS_PROXY 设的代理没有接通到云端（t）",
       NetFailure::Proxy},
      {"the cloud's TLS, through the tunnel",
       {CURLE_PEER_FAILED_VERIFICATION, "t", 200, true},
       env,
       "安全连接（TLS）没有建立（t）",
       NetFailure::Tls},
      {"the time ran out at the proxy",
       {CURLE_OPERATION_TIMEDOUT, "t", 0, true},
       env,
       "超过时限还没有完成（t）",
       NetFailure::TimedOut},
      {"direct, nobody listening", {CURLE_COULDNT_CONNECT, "c"}, {}, "连接被拒绝（c）", NetFailure::Refused},
      {"an HTTP/0.9 reply",
       {CURLE_UNSUPPORTED_PROTOCOL, "Received HTTP/0.9 when not allowed"},
       {},
       "云端的答复不是 HTTP（Received HTTP/0.9 when not allowed）",
       NetFailure::Broken},
      {"bytes after a gzip body",
       {CURLE_WRITE_ERROR, "Failed writing received data to disk/application"},
       {},
       "云端发来的压缩内容解不开（压缩数据的结尾之后还有多余的字节）",
       NetFailure::Broken},
  };
  for (const auto& c : cases) {
    const Error e = transportError(c.failure, c.proxy);
    EXPECT_EQ(e.Text, c.text) << c.why;
    EXPECT_EQ(e.Net, c.kind) << c.why;
    EXPECT_EQ(e.NetCode, int(c.failure.Code)) << c.why;
  }
  EXPECT_EQ(transportError({CURLE_COULDNT_CONNECT, "c"}, {.Note = "PAC 出错"}).Text, "连接被拒绝（c）。PAC 出错")
      << "why the connection went direct";
  EXPECT_EQ(proxyRefused(407, env, CURLE_OK, "").Text,
            "环境变量 HTTPS_PROXY 设的代理拒绝转接：它要求先登录代理（HTTP 407），本程序不向代理发送用户名和密码")
      << "a 407 as the reply to a plain request";
}

// No password of a URL or of the proxy reaches a message, however libcurl quotes them.
TEST(TransportError, LibcurlsWordsCarryNoPassword) {
  struct Case {
    const char* why;
    std::string words, proxy, want;
  } cases[] = {
      {"a proxy it cannot speak to", "Unsupported proxy scheme for 'ftp://ann:s3cret@127.0.0.1:1'",
       "ftp://ann:s3cret@127.0.0.1:1", "Unsupported proxy scheme for 'ftp://****@127.0.0.1:1'"},
      {"a proxy it cannot read", "Unsupported proxy syntax in 'http://an n:s3 cret@x'", "http://an n:s3 cret@x",
       "Unsupported proxy syntax in 'http://****@x'"},
      {"any URL with a user part", "see https://u:p@host/path@x and http://@h", "",
       "see https://****@host/path@x and http://@h"},
      {"a user name alone", "at 'socks5h://ann@proxy:1080'", "", "at 'socks5h://****@proxy:1080'"},
      {"nothing to mask", "Failed to connect to 127.0.0.1 port 1", "http://127.0.0.1:1",
       "Failed to connect to 127.0.0.1 port 1"},
  };
  for (const auto& c : cases) {
    std::string errbuf = c.words;
    EXPECT_EQ(libcurlWords(CURLE_COULDNT_CONNECT, errbuf.c_str(), c.proxy), c.want) << c.why;
  }
  EXPECT_EQ(libcurlWords(CURLE_COULDNT_CONNECT, "", ""), "Couldn't connect to server") << "libcurl's code's own text";
}

TEST(TransportError, AProxyLibcurlCannotBeGivenIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* why;
    ProxyChoice proxy;
    std::string text;  // "" when usable
  } cases[] = {
      {"direct", {}, ""},
      {"HTTP", {.Proxy = "http://p:1", .From = "HTTPS_PROXY"}, ""},
      {"HTTPS, with a password", {.Proxy = "https://a:b@p:1", .From = "HTTPS_PROXY"}, ""},
      {"SOCKS", {.Proxy = "SOCKS5H://p:1080", .From = "https_proxy"}, ""},
      {"FTP",
       {.Proxy = "ftp://ann:s3cret@p:21", .From = "HTTPS_PROXY"},
       "环境变量 HTTPS_PROXY 设的代理用的协议是 \"ftp\"，本程序只能经 http、https、socks4、socks4a、socks5 或 socks5h "
       "代理连接，请求没有发出"},
      {"not a URL",
       {.Proxy = "http://ann:s3 cret@p:1", .From = "HTTP_PROXY"},
       "环境变量 HTTP_PROXY 设的代理的地址写得不对，请求没有发出"},
  };
  for (const auto& c : cases) {
    auto refused = unusableProxy(c.proxy);
    EXPECT_EQ(refused ? refused->Text : "", c.text) << c.why;
    if (refused) { EXPECT_EQ(refused->Net, NetFailure::Proxy) << c.why; }
  }
}

}  // namespace
}  // namespace orvik::http
