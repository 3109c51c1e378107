#include "core/text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace orvik {
namespace {

// Length of the valid UTF-8 sequence at s[i], 0 if the byte there starts none; its code point in `cp`.
size_t utf8At(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = (c & 0x1F) << 6 | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    cp = (c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    bool overlong = cp < 0x800, surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    cp = (c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    return cp < 0x10000 || cp > 0x10FFFF ? 0 : 4;
  }
  return 0;
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// Printable in the sense of "shown as is inside a quoted text": no controls, no invisible
// formatting characters, and no space but the ASCII one.
bool isPrintable(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
  if (c != ' ' && isUnicodeSpace(c)) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
      c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;
  return true;
}

char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerByte(c);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return lowerByte(x) == lowerByte(y); });
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view TrimSpace(std::string_view s) {
  char32_t cp = 0;
  while (!s.empty()) {
    size_t n = utf8At(s, 0, cp);
    if (n == 0 || !isUnicodeSpace(cp)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Walk back to the start of the last character.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t n = utf8At(s, start, cp);
    if (n != s.size() - start || !isUnicodeSpace(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = utf8At(s, i, cp);
    if (n == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (isPrintable(cp)) out.append(s.substr(i, n));
        else if (cp < 0x80) out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
        else if (cp < 0x10000) out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        else out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
    }
    i += n;
  }
  return out + "\"";
}

namespace {

std::string cleanUtf8(std::string_view s, std::string_view forInvalid) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = utf8At(s, i, cp);
    if (n == 0) {
      out.append(forInvalid);
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string dropInvalidUtf8(std::string_view s) { return cleanUtf8(s, ""); }
std::string ReplaceInvalidUtf8(std::string_view s) { return cleanUtf8(s, "\uFFFD"); }

std::string maskKey(std::string_view key) {
  if (key.size() <= 12) return "****";
  return fmt::format("{}…{}", key.substr(0, 5), key.substr(key.size() - 4));
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerByte(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The value of the `n` hex digits at s[i] (either case), or -1.
long hexAt(std::string_view s, size_t i, size_t n) {
  if (i + n > s.size()) return -1;
  long v = 0;
  for (size_t k = i; k < i + n; ++k) {
    const int d = hexDigit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Where a JSON escape of the character `cp` that starts at s[i] ends (\/, \", \\, or \uXXXX, as a
// surrogate pair past U+FFFF); 0 when none does.
size_t jsonEscapeEnd(std::string_view s, size_t i, char32_t cp) {
  if (i + 1 >= s.size() || s[i] != '\\') return 0;
  const char e = s[i + 1];
  if (e == '/' || e == '"' || e == '\\') return cp == static_cast<char32_t>(e) ? i + 2 : 0;
  const long unit = e == 'u' ? hexAt(s, i + 2, 4) : -1;
  if (unit < 0xD800 || unit > 0xDBFF) return unit >= 0 && static_cast<char32_t>(unit) == cp ? i + 6 : 0;
  const long low = s.substr(i + 6, 2) == "\\u" ? hexAt(s, i + 8, 4) : -1;
  if (low < 0xDC00 || low > 0xDFFF) return 0;
  return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)) == cp ? i + 12 : 0;
}

// Where a spelling of `key` that starts at text[from] ends (the longest, if several do); 0 when none
// does. Each character may be written as it is or JSON-escaped, each byte percent-encoded, mixed
// at will. `ends` is scratch space of key.size() + 1 lists: ends[k] holds where in `text` a
// spelling of the key's first k bytes ends.
size_t keyEndAt(std::string_view text, size_t from, std::string_view key, std::vector<std::vector<size_t>>& ends) {
  for (auto& e : ends) e.clear();
  ends[0].push_back(from);
  for (size_t k = 0; k < key.size(); ++k) {
    std::vector<size_t>& here = ends[k];
    std::ranges::sort(here);
    here.erase(std::ranges::unique(here).begin(), here.end());
    char32_t cp = 0;
    const size_t n = utf8At(key, k, cp);  // 0 inside a character, or at a byte that starts none
    for (size_t i : here) {
      if (i >= text.size()) continue;
      if (text[i] == key[k]) ends[k + 1].push_back(i + 1);
      if (text[i] == '%' && hexAt(text, i + 1, 2) == static_cast<unsigned char>(key[k])) ends[k + 1].push_back(i + 3);
      if (size_t end = n > 0 ? jsonEscapeEnd(text, i, cp) : 0) ends[k + n].push_back(end);
    }
  }
  const std::vector<size_t>& whole = ends[key.size()];
  return whole.empty() ? 0 : *std::ranges::max_element(whole);
}

}  // namespace

std::string maskKeyIn(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string(text);
  const std::string masked = maskKey(key);
  std::vector<std::vector<size_t>> ends(key.size() + 1);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    const size_t end = c == key[0] || c == '%' || c == '\\' ? keyEndAt(text, pos, key, ends) : 0;
    if (end == 0) {
      ++pos;
      continue;
    }
    out.append(text.substr(copied, pos - copied)).append(masked);
    pos = copied = end;
  }
  return out.append(text.substr(copied));
}

}  // namespace orvik
