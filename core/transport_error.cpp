#include "core/transport_error.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/url.hpp"

namespace orvik::http {
namespace {

NetFailure kindOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return NetFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED: return NetFailure::Tls;
    case CURLE_COULDNT_CONNECT: return NetFailure::Refused;
    case CURLE_COULDNT_RESOLVE_HOST: return NetFailure::NameNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY: return NetFailure::Proxy;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return NetFailure::Broken;
    default: return NetFailure::Other;
  }
}

// What libcurl's code says where it says more than its kind: the URLs are checked before they are
// sent, so an unsupported protocol is a reply without an HTTP head (HTTP/0.9); a write error is
// libcurl's own decoding, whose words ("Failed writing received data to disk/application") would
// read like a full disk.
std::string_view sentenceOf(CURLcode rc) {
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "云端的答复不是 HTTP";
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR: return "云端发来的压缩内容解不开";
    default: return sentence(kindOf(rc));
  }
}

std::string_view wordsOf(const HopFailure& f) {
  return f.Code == CURLE_WRITE_ERROR ? "压缩数据的结尾之后还有多余的字节" : std::string_view(f.Words);
}

// `what`, with libcurl's own words in brackets after it, and why the connection went direct.
Error told(NetFailure kind, CURLcode rc, std::string_view what, std::string_view words, std::string_view note = {}) {
  return netError(kind, rc, fmt::format("{}（{}）{}{}", what, words, note.empty() ? "" : "。", note));
}

std::string nameOf(const ProxyChoice& proxy) {
  return proxy.From.empty() ? "系统设置的代理" : fmt::format("环境变量 {} 设的代理", proxy.From);
}

// "user:secret" of "http://user:secret@proxy:3128".
std::string_view userPart(std::string_view proxy) {
  const size_t scheme = proxy.find("://"), from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t at = proxy.rfind('@');
  return at == std::string_view::npos || at < from ? std::string_view() : proxy.substr(from, at - from);
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

Error netError(NetFailure kind, CURLcode rc, std::string text) {
  return Error{.Text = std::move(text), .Net = kind, .NetCode = static_cast<int>(rc)};
}

std::string_view sentence(NetFailure kind) {
  switch (kind) {
    case NetFailure::TimedOut: return "超过时限还没有完成";
    case NetFailure::Tls: return "安全连接（TLS）没有建立";
    case NetFailure::Refused: return "连接被拒绝";
    case NetFailure::NameNotFound: return "找不到这个主机";
    case NetFailure::Proxy: return "代理连不上或拒绝了连接";
    case NetFailure::Redirect: return "转向没有被跟随";
    case NetFailure::Broken: return "连接中途断了";
    default: return "网络出错";
  }
}

std::string libcurlWords(CURLcode rc, const char* errbuf, std::string_view proxy) {
  std::string words = errbuf && errbuf[0] ? errbuf : curl_easy_strerror(rc);
  // libcurl quotes a proxy it cannot read as it was given, whatever bytes its user part holds.
  if (const std::string_view user = userPart(proxy); user.find(':') != std::string_view::npos)
    replaceAll(words, user, "****");
  for (size_t scheme = words.find("://"); scheme != std::string::npos; scheme = words.find("://", scheme + 3)) {
    const size_t from = scheme + 3;
    const size_t end = std::min(words.find_first_of("/?#'\" \t\r\n", from), words.size());
    const size_t at = std::string_view(words).substr(from, end - from).rfind('@');
    if (at != std::string_view::npos && at > 0) words.replace(from, at, "****");
  }
  return words;
}

Error transportError(const HopFailure& f, const ProxyChoice& proxy) {
  if (!proxy.Proxy.empty()) {
    const std::string name = nameOf(proxy);
    if (f.ConnectStatus != 0 && (f.ConnectStatus < 200 || f.ConnectStatus > 299))
      return proxyRefused(f.ConnectStatus, proxy, f.Code, f.Words);
    // libcurl connects to nobody else while a proxy is set.
    if (f.Code == CURLE_COULDNT_CONNECT) return told(NetFailure::Proxy, f.Code, name + "连不上", f.Words);
    if (f.Code == CURLE_COULDNT_RESOLVE_PROXY)
      return told(NetFailure::Proxy, f.Code, "找不到" + name + "的主机", f.Words);
    // Short of a tunnel nothing reached the cloud: the proxy failed (its TLS, a SOCKS refusal, a
    // connection it closed), unless the time ran out.
    const bool noTunnel = f.Tunnelled && f.ConnectStatus == 0;
#if LIBCURL_VERSION_NUM >= 0x074900
    const bool socksFailed = f.Code == CURLE_PROXY;
#else
    const bool socksFailed = false;
#endif
    if ((noTunnel || socksFailed) && f.Code != CURLE_OPERATION_TIMEDOUT)
      return told(NetFailure::Proxy, f.Code, name + "没有接通到云端", f.Words);
  }
  return told(kindOf(f.Code), f.Code, sentenceOf(f.Code), wordsOf(f), proxy.Note);
}

Error readError(const HopFailure& f) { return told(kindOf(f.Code), f.Code, sentenceOf(f.Code), wordsOf(f)); }

Error proxyRefused(long status, const ProxyChoice& proxy, CURLcode rc, std::string_view words) {
  std::string meaning;
  switch (status) {
    case 407:
      meaning = userPart(proxy.Proxy).empty() ? "它要求先登录代理（HTTP 407），本程序不向代理发送用户名和密码"
                                              : "它不接受代理地址里的用户名和密码（HTTP 407）";
      break;
    case 403: meaning = "它不允许连到这个地址（HTTP 403）"; break;
    case 502: meaning = "它自己连不上云端（HTTP 502）"; break;
    case 503: meaning = "它暂时不能转接（HTTP 503）"; break;
    case 504: meaning = "它等云端超时了（HTTP 504）"; break;
    default: meaning = fmt::format("它答复 HTTP {}", status);
  }
  const std::string text = nameOf(proxy) + "拒绝转接：" + meaning;
  return netError(NetFailure::Proxy, rc, words.empty() ? text : fmt::format("{}（{}）", text, words));
}

std::optional<Error> unusableProxy(const ProxyChoice& proxy) {
  if (proxy.Proxy.empty()) return std::nullopt;
  // Never the address itself: it may hold the proxy's password.
  const auto url = ParseUrl(proxy.Proxy);
  if (!url || url->Host.empty())
    return netError(NetFailure::Proxy, CURLE_COULDNT_RESOLVE_PROXY, nameOf(proxy) + "的地址写得不对，请求没有发出");
  constexpr std::array<std::string_view, 6> kSpoken = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::ranges::find(kSpoken, url->Scheme) != kSpoken.end()) return std::nullopt;
  return netError(NetFailure::Proxy, CURLE_UNSUPPORTED_PROTOCOL,
                  fmt::format("{}用的协议是 {}，本程序只能经 http、https、socks4、socks4a、socks5 或 socks5h "
                              "代理连接，请求没有发出",
                              nameOf(proxy), quote(url->Scheme)));
}

}  // namespace orvik::http
