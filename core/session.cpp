#include "session.hpp"

#include <curl/curl.h>

#include <array>

#include <fmt/format.h>

#include "handle.hpp"
#include "text.hpp"
#include "wire.hpp"

#ifndef ORVIK_DEFAULT_SERVER
#error "ORVIK_DEFAULT_SERVER is set by the build"
#endif

namespace orvik {

std::string_view DefaultServer() { return ORVIK_DEFAULT_SERVER; }

std::string Secret::Masked() const { return maskKey(value_); }

namespace {

bool isHttpUrlWithHost(const std::string& text) {
  const size_t sep = text.find("://");
  if (sep == std::string::npos) return false;
  const std::string scheme = text.substr(0, sep);
  if (!equalFoldAscii(scheme, "https") && !equalFoldAscii(scheme, "http")) return false;
  std::string authority = text.substr(sep + 3, text.find_first_of("/?#", sep + 3) - (sep + 3));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const size_t portColon = authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.rfind(':');
  if (authority.substr(0, portColon).empty()) return false;
  // Then the whole text must be a URL libcurl can use.
  Handle<CURLU, curl_url_cleanup> u(curl_url());
  return u && curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

}  // namespace

Result<std::string> NormalizeServer(std::string_view text) {
  std::string_view s = trimSpace(text);
  while (s.ends_with('/')) s.remove_suffix(1);
  std::string server(s.empty() ? DefaultServer() : s);
  // A NUL would end the address early for libcurl while the whole text was reported.
  if (server.find('\0') != std::string::npos || !isHttpUrlWithHost(server)) return std::unexpected(Fail("云端地址不对：" + quote(text)));
  return server;
}

Result<http::Response> send(const Session& s, std::string_view method, std::string_view path,
                            std::string_view body, std::string_view contentType, size_t cap) {
  http::Request req{
      .Method = std::string(method), .Url = s.Server + std::string(path), .Body = body, .Cap = cap, .Compressed = true};
  req.Headers.push_back("Authorization: Bearer " + std::string(s.Key.Reveal()));
  req.Headers.push_back("User-Agent: orvik-desktop");
  if (!contentType.empty()) req.Headers.push_back("Content-Type: " + std::string(contentType));
  return s.Client.Send(req);
}

Result<std::string> get(const Session& s, std::string_view path) {
  auto r = send(s, "GET", path, {}, {}, kReplyCap);
  if (!r) return std::unexpected(Wrap("连不上云端：", std::move(r.error())));
  if (r->ReadError) return std::unexpected(std::move(*r->ReadError));
  if (r->Status == 401 || r->Status == 403)
    return std::unexpected(MakeAPIError(static_cast<int>(r->Status), "登录已失效，请重新登录"));
  if (r->Status >= 200 && r->Status <= 299) {
    // Handed on cut short, a text or record would pass for the whole.
    if (r->Cut) return std::unexpected(Fail(fmt::format("云端的答复超过 {} MiB，没有读取", kReplyCap >> 20)));
    return std::move(r->Body);
  }
  // A server (or a proxy before it) may echo the request back; the key never reaches a message,
  // neither as sent nor as the message decodes (JSON escapes).
  const std::string_view key = s.Key.Reveal();
  return std::unexpected(
      MakeAPIError(static_cast<int>(r->Status), maskKeyIn(errorMessage(maskKeyIn(r->Body, key)), key)));
}

std::string errorMessage(std::string_view body) {
  wire::ErrorReply reply;
  if (json::Decode(body, reply)) {
    if (!reply.message.empty()) return reply.message;
    if (!reply.error.empty()) return reply.error;
  }
  std::string clean = dropInvalidUtf8(body);
  std::string_view text = trimSpace(clean);
  if (text.size() <= 200) return std::string(text);
  return std::string(text.substr(0, 200)) + "…";
}

Error badJson(Error decoderError) { return Wrap("云端答复不是合法 JSON：", std::move(decoderError)); }

}  // namespace orvik
