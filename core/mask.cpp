#include "core/mask.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace orvik {

std::string maskKey(std::string_view key) {
  if (key.size() <= 12) return "****";
  return fmt::format("{}…{}", key.substr(0, 5), key.substr(key.size() - 4));
}

Masking keyMasking(std::string_view key) { return {key, maskKey(key)}; }
Masking passwordMasking(std::string_view password) { return {password, "****"}; }

namespace {

// How a pass reads escapes: each finds the spellings that use its escapes; one that reads a kind as
// written, those whose escape-like bytes belong to the secret itself ("%41" in a key). A run of
// backslashes is read in pairs from its start (as JSON reads it), or, with kLastEscapes, as
// written but for the last, which begins an escape (a stray backslash before an escaped key).
enum Escapes : unsigned { kLiteral = 0, kJson = 1, kPercent = 2, kLastEscapes = 4 };

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

// One unit of the text as a pass reads it: a byte as written, or an escape and the bytes it stands for.
struct Token {
  size_t end = 0;  // where it ends in the text
  std::array<char, 4> bytes{};
  size_t size = 0;
};

Token encoded(size_t end, char32_t cp) {
  Token t{.end = end};
  auto put = [&](unsigned v) { t.bytes[t.size++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | cp >> 6);
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | cp >> 12);
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | cp >> 18);
    put(0x80 | (cp >> 12 & 0x3F));
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return t;
}

// A JSON escape at s[i] (\/, \", \\, \b \f \n \r \t, or \uXXXX, a surrogate pair past U+FFFF); nothing
// when there is none, or half a pair.
std::optional<Token> jsonEscapeAt(std::string_view s, size_t i) {
  if (i + 1 >= s.size()) return std::nullopt;
  switch (s[i + 1]) {
    case '/':
    case '"':
    case '\\': return encoded(i + 2, static_cast<unsigned char>(s[i + 1]));
    case 'b': return encoded(i + 2, '\b');
    case 'f': return encoded(i + 2, '\f');
    case 'n': return encoded(i + 2, '\n');
    case 'r': return encoded(i + 2, '\r');
    case 't': return encoded(i + 2, '\t');
    case 'u': break;
    default: return std::nullopt;
  }
  const long unit = hexAt(s, i + 2, 4);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return std::nullopt;
  if (unit < 0xD800 || unit > 0xDBFF) return encoded(i + 6, static_cast<char32_t>(unit));
  const long low = s.substr(i + 6, 2) == "\\u" ? hexAt(s, i + 8, 4) : -1;
  if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
  return encoded(i + 12, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
}

Token tokenAt(std::string_view text, size_t i, unsigned escapes) {
  if ((escapes & kPercent) && text[i] == '%') {
    if (const long byte = hexAt(text, i + 1, 2); byte >= 0) return {i + 3, {static_cast<char>(byte)}, 1};
  }
  if ((escapes & kJson) && text[i] == '\\' && !((escapes & kLastEscapes) && text.substr(i + 1, 1) == "\\")) {
    if (auto t = jsonEscapeAt(text, i)) return *t;
  }
  return {i + 1, {text[i]}, 1};
}

using Span = std::pair<size_t, size_t>;  // [begin, end) in the text

// Knuth–Morris–Pratt over the bytes the tokens stand for: each byte of the text is read once per
// pass, whatever the secret, and no spelling is tried twice.
class Finder {
 public:
  explicit Finder(std::string_view secret) : secret_(secret), fallback_(secret.size()), starts_(secret.size()) {
    for (size_t q = 1, k = 0; q < secret.size(); ++q) {
      while (k > 0 && secret[q] != secret[k]) k = fallback_[k - 1];
      if (secret[q] == secret[k]) ++k;
      fallback_[q] = k;
    }
  }

  // Adds the spellings in `text` that begin before `before`, as `escapes` reads them. False once
  // `stop` is requested.
  bool find(std::string_view text, size_t before, unsigned escapes, const StopToken& stop, std::vector<Span>& found) {
    constexpr size_t kStopEvery = 64u << 10;
    constexpr size_t kInside = static_cast<size_t>(-1);  // a byte that does not begin its token
    const size_t m = secret_.size();
    // With nothing matched, only a token that begins with one of these can begin the secret.
    std::array<bool, 256> begins{};
    begins['%'] = (escapes & kPercent) != 0;
    begins['\\'] = (escapes & kJson) != 0;
    begins[static_cast<unsigned char>(secret_[0])] = true;
    size_t q = 0, oldest = 0;  // bytes of the secret matched; the slot of the oldest of the last m bytes
    for (size_t i = 0, tokens = 0; i < text.size(); ++tokens) {
      if (tokens % kStopEvery == 0 && stop.StopRequested()) return false;
      if (q == 0) {
        while (i < text.size() && !begins[static_cast<unsigned char>(text[i])]) ++i;
        if (i == text.size()) break;
      }
      const Token t = tokenAt(text, i, escapes);
      for (size_t b = 0; b < t.size; ++b) {
        starts_[oldest] = b == 0 ? i : kInside;
        oldest = oldest + 1 == m ? 0 : oldest + 1;
        while (q > 0 && secret_[q] != t.bytes[b]) q = fallback_[q - 1];
        if (secret_[q] == t.bytes[b]) ++q;
        if (q < m) continue;
        q = fallback_[m - 1];
        // Whole tokens only: a secret that ends inside an escaped character is not spelled there.
        const size_t begin = starts_[oldest];
        if (b + 1 == t.size && begin != kInside && begin < before) found.emplace_back(begin, t.end);
      }
      i = t.end;
    }
    return true;
  }

 private:
  std::string_view secret_;
  std::vector<size_t> fallback_;  // the longest proper border of each prefix
  std::vector<size_t> starts_;    // where the tokens of the last m bytes begin, a ring
};

}  // namespace

std::optional<Masked> maskIn(std::string_view text, const Masking& masking, size_t shown, const StopToken& stop) {
  const std::string_view secret = masking.Secret;
  const size_t limit = std::min(shown, text.size());
  if (secret.empty()) return Masked{std::string(text.substr(0, limit)), limit};
  // A spelling that begins before the limit ends within this.
  const std::string_view read = text.substr(0, limit + std::min(text.size() - limit, secret.size() * kLongestSpelling));
  const bool backslash = read.find('\\') != std::string_view::npos, percent = read.find('%') != std::string_view::npos;
  std::vector<unsigned> passes{kLiteral};
  const auto add = [&](unsigned escapes) {
    passes.push_back(escapes);
    if ((escapes & kJson) && read.find("\\\\") != std::string_view::npos) passes.push_back(escapes | kLastEscapes);
  };
  if (backslash || percent) add(kJson | kPercent);
  // A pass that reads one kind of escape as written finds only a secret that holds such bytes itself.
  if (backslash && percent && secret.find('%') != std::string_view::npos) add(kJson);
  if (backslash && percent && secret.find('\\') != std::string_view::npos) add(kPercent);

  Finder finder(secret);
  std::vector<Span> found;
  for (unsigned escapes : passes) {
    if (!finder.find(read, limit, escapes, stop, found)) return std::nullopt;
  }
  std::ranges::sort(found);
  Masked out;
  out.Text.reserve(limit);
  size_t copied = 0;
  for (size_t k = 0; k < found.size();) {
    auto [begin, end] = found[k];
    // Overlapping spellings go under one mask.
    for (++k; k < found.size() && found[k].first < end; ++k) end = std::max(end, found[k].second);
    out.Text.append(text.substr(copied, begin - copied)).append(masking.Mask);
    copied = end;
  }
  if (copied < limit) out.Text.append(text.substr(copied, limit - copied));
  out.Used = std::max(copied, limit);
  return out;
}

std::string maskKeyIn(std::string_view text, std::string_view key) {
  return std::move(maskIn(text, keyMasking(key))->Text);
}

}  // namespace orvik
