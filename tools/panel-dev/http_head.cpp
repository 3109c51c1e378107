/*
 * Parses a request head into strings of its own and answers lookups on the headers. ParseHead cuts
 * the text at each CRLF, reads the first line as method, target and version and the rest as
 * headers, and gives up at the first thing it does not accept. Names are stored in lower case and
 * compared exactly, so callers must pass lower-case names.
 */
#include "tools/panel-dev/http_head.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace orvik::tools {
namespace {

bool isToken(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](unsigned char c) {
    return IsAsciiAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string_view> RequestHead::Header(std::string_view lowerName) const {
  for (const auto& [name, value] : Headers)
    if (name == lowerName) return value;
  return std::nullopt;
}

bool RequestHead::Lists(std::string_view lowerName, std::string_view token) const {
  std::string_view list = Header(lowerName).value_or("");
  // The end is clamped to the list's size, so the step past it stops the loop: "a, b" is read at 0
  // and 2, and 5 is beyond its 4 characters.
  for (size_t pos = 0; pos <= list.size();) {
    const size_t end = std::min(list.find(',', pos), list.size());
    if (EqualFoldAscii(trimBlanks(list.substr(pos, end - pos)), token)) return true;
    pos = end + 1;
  }
  return false;
}

std::optional<RequestHead> ParseHead(std::string_view head) {
  if (head.size() > kMaxHeadBytes || !head.ends_with("\r\n\r\n")) return std::nullopt;
  // Drops only the blank line: every line left still ends in CRLF, so the find below cannot miss.
  head.remove_suffix(2);
  RequestHead r;
  size_t lines = 0;
  for (size_t pos = 0; pos < head.size();) {
    const size_t end = head.find("\r\n", pos);
    const std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (lines++ == 0) {
      const size_t a = line.find(' '), b = line.rfind(' ');
      // No space, or a single one where both searches meet. "GET /a HTTP/1.1" gives 3 and 6.
      if (a == std::string_view::npos || a == b) return std::nullopt;
      r.Method = line.substr(0, a);
      r.Target = line.substr(a + 1, b - a - 1);
      const std::string_view version = line.substr(b + 1);
      if (!isToken(r.Method) || !r.Target.starts_with('/') || r.Target.find(' ') != std::string::npos)
        return std::nullopt;
      if (version == "HTTP/1.0") r.Http10 = true;
      else if (version != "HTTP/1.1") return std::nullopt;
      r.Path = r.Target.substr(0, r.Target.find('?'));
      continue;
    }
    // The request line is counted too, hence the 1: 64 headers pass and the 65th is refused.
    if (lines > kMaxHeaderLines + 1) return std::nullopt;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return std::nullopt;  // folded lines too
    std::string name = AsciiLower(line.substr(0, colon));
    if (r.Header(name)) return std::nullopt;  // twice: which one would count?
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (std::ranges::any_of(value, [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }))
      return std::nullopt;
    r.Headers.emplace_back(std::move(name), value);
  }
  return r;
}

}  // namespace orvik::tools
