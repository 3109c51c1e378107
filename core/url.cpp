#include "core/url.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/handle.hpp"
#include "core/text.hpp"

namespace orvik::http {
namespace {

Error refused(CURLcode code, std::string text) {
  return Error{.Text = std::move(text), .Net = NetFailure::Redirect, .NetCode = static_cast<int>(code)};
}

}  // namespace

std::optional<UrlTarget> ParseUrl(std::string_view url) {
  const size_t slashes = url.find("://");
  if (slashes == std::string_view::npos || url.find_first_not_of('/', slashes + 1) != slashes + 3 ||
      url.find('\0') != std::string_view::npos)
    return std::nullopt;
  Handle<CURLU, curl_url_cleanup> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart what, unsigned flags) -> std::optional<std::string> {
    char* v = nullptr;
    if (curl_url_get(u.get(), what, &v, flags) != CURLUE_OK) return std::nullopt;
    std::string s = v ? v : "";
    curl_free(v);
    return s;
  };
  // libcurl reports an empty query or fragment ("https://h?", "https://h#") only when asked with
  // CURLU_GET_EMPTY (8.8 on; a Mac's may be older): the delimiters are looked for where libcurl
  // finds them, the fragment's first.
  const size_t hash = url.find('#');
  return UrlTarget{.Scheme = AsciiLower(part(CURLUPART_SCHEME, 0).value_or("")),
                   .Host = AsciiLower(part(CURLUPART_HOST, 0).value_or("")),
                   .Port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(""),
                   .Zone = part(CURLUPART_ZONEID, 0).value_or(""),
                   .UserInfo = part(CURLUPART_USER, 0) || part(CURLUPART_PASSWORD, 0),
                   .Query = url.substr(0, hash).find('?') != std::string_view::npos,
                   .Fragment = hash != std::string_view::npos};
}

bool IsThisMachine(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") return true;
  const std::string name(host);
  std::array<unsigned char, 16> a{};
  if (inet_pton(AF_INET, name.c_str(), a.data()) == 1) return a[0] == 127;
  if (inet_pton(AF_INET6, name.c_str(), a.data()) != 1) return false;
  constexpr std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return a == loopback || (std::equal(mapped.begin(), mapped.end(), a.begin()) && a[12] == 127);
}

std::string OriginOf(std::string_view url) {
  auto t = ParseUrl(url);
  if (!t || t->Scheme.empty() || t->Host.empty() || t->Port.empty()) return "";
  // Link-local addresses on two interfaces are two hosts.
  std::string host = t->Host;
  if (!t->Zone.empty()) host.insert(host.size() - 1, "%25" + t->Zone);
  return t->Scheme + "://" + host + ":" + t->Port;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<Hop> NextHop(const Hop& from, long status, std::string_view target, std::string_view home) {
  auto to = ParseUrl(target);
  if (!to || (to->Scheme != "https" && to->Scheme != "http") || to->Host.empty())
    return std::unexpected(refused(CURLE_UNSUPPORTED_PROTOCOL, "云端要把请求转到 http 和 https 以外的地址，已拒绝"));
  if (auto here = ParseUrl(from.Url); here && here->Scheme == "https" && to->Scheme == "http")
    return std::unexpected(refused(CURLE_UNSUPPORTED_PROTOCOL, "云端要把请求从 https 转到 http，已拒绝"));
  Hop next{.Url = std::string(target), .Method = from.Method, .Body = from.Body};
  if (status == 301 || status == 302 || status == 303) {
    next.Method = "GET";
    next.Body = {};
  } else if (!next.Body.empty() && OriginOf(target) != home) {
    return std::unexpected(
        refused(CURLE_OK, fmt::format("云端要把请求连同内容转到另一个地址（{}），已拒绝", OriginOf(target))));
  }
  return next;
}

}  // namespace orvik::http
