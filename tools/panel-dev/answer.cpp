/*
 * Builds HTTP/1.1 response heads and whole refusals as text, and prepares the socket they go out
 * on; sending is left to the caller. Refusal goes through ResponseHead, so an error carries the
 * same page headers as a file.
 */
#include "tools/panel-dev/answer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "core/socket.hpp"
#include "page/assets.hpp"

namespace orvik::tools {
namespace {

// The views point at string literals, so Refusal can use one as a body without owning it. 503
// comes out of the default.
std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Service Unavailable";
  }
}

}  // namespace

std::string ResponseHead(int status, std::string_view type, std::optional<size_t> length, bool keepAlive) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
  // The page's Content-Type is skipped because the caller's is added below; otherwise the head
  // would carry two.
  for (const page::Header& h : page::RespondWithAsset("").Headers)
    if (h.Name != "Content-Type") head.append(h.Name).append(": ").append(h.Value).append("\r\n");
  head.append("Content-Type: ").append(type).append("\r\n");
  if (length) head.append("Content-Length: ").append(std::to_string(*length)).append("\r\n");
  else head.append("Transfer-Encoding: chunked\r\n");
  head.append(keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
  return head.append("\r\n");
}

Answer Refusal(int status) {
  const std::string_view body = reason(status);
  // For 404 the body is "Not Found" and Content-Length is 9.
  return {ResponseHead(status, "text/plain; charset=utf-8", body.size(), false), body, false};
}

void ReadyToAnswer(int fd) {
  NoSigPipe(fd);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace orvik::tools
