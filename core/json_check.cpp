#include "core/json_check.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/text.hpp"

namespace orvik::json {
namespace {

using enum simdjson::error_code;

bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// A byte that goes into a string as it is: not its end, not an escape, not a control character.
bool plain(char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; }

// Whether all eight bytes at `p` are plain: a word at a time, as most of a large record is text. (A
// byte flagged wrongly, after one that matched, only sends the word to the byte-by-byte loop.)
bool plain8(const char* p) {
  constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  const auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
  const uint64_t below20 = (w - ones * 0x20) & ~w & highs;
  return (zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | below20) == 0;
}

simdjson::error_code wordFault(std::string_view word) {
  return word[0] == 't' ? T_ATOM_ERROR : word[0] == 'f' ? F_ATOM_ERROR : N_ATOM_ERROR;
}

// How many bytes at the end of `s` begin a character the next piece may complete. Cutting before
// any byte that does not continue a character reads as the whole text does: no character, valid or
// not, spans the cut.
size_t unfinishedTail(std::string_view s) {
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    const auto c = static_cast<unsigned char>(s[s.size() - n]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > n ? n : 0;
  }
  return 0;
}

// What a value is, from its first byte; empty for a byte no value starts with.
std::string_view kindOf(char first) {
  switch (first) {
    case '{': return "对象";
    case '[': return "数组";
    case '"': return "文本";
    case 't':
    case 'f': return "真假值";
    case 'n': return "null";
    default: return first == '-' || digit(first) ? "数字" : "";
  }
}

}  // namespace

simdjson::error_code Syntax::Feed(std::string_view piece) {
  if (fault_ != SUCCESS) return fault_;
  // The state in locals while the piece is read: kept in registers, stored once at the end.
  const char* p = piece.data();
  const char* const end = p + piece.size();
  At at = at_;
  size_t depth = depth_;
  bool inKey = inKey_;
  simdjson::error_code fault = SUCCESS;
  // At a value's first byte, `c`, taken already.
  const auto value = [&](char c) {
    switch (c) {
      case '{':
      case '[':
        if (depth == open_.size()) {
          fault = DEPTH_ERROR;
          return;
        }
        open_[depth++] = c;
        at = c == '{' ? At::KeyOrEnd : At::ValueOrEnd;
        return;
      case '"':
        inKey = false;
        at = At::Text;
        return;
      case 't': word_ = "true"; break;
      case 'f': word_ = "false"; break;
      case 'n': word_ = "null"; break;
      case '-': at = At::Minus; return;
      case '0': at = At::Zero; return;
      default:
        if (digit(c)) at = At::Int;
        else fault = TAPE_ERROR;
        return;
    }
    wordAt_ = 1;
    at = At::Word;
  };
  // After a number's digits: whether `c` goes on with the number (a fraction or an exponent), or
  // the number has ended and `c` is read after it.
  const auto continuesNumber = [&](char c) {
    if (c == '.' && (at == At::Zero || at == At::Int)) at = At::Dot;
    else if ((c == 'e' || c == 'E') && at != At::ExpInt) at = At::Exp;
    else at = At::Next;
    return at != At::Next;
  };
  while (fault == SUCCESS && p < end) {
    const char c = *p;
    switch (at) {
      case At::Text:
        while (end - p >= 8 && plain8(p)) p += 8;
        while (p < end && plain(*p)) ++p;
        if (p == end) break;
        if (*p == '"') at = inKey ? At::Colon : At::Next;
        else if (*p == '\\') at = At::Escape;
        else fault = UNESCAPED_CHARS;
        ++p;
        break;
      case At::Escape:
        if (c == 'u') {
          at = At::Hex;
          hexLeft_ = 4;
        } else if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
          at = At::Text;
        } else {
          fault = STRING_ERROR;
        }
        ++p;
        break;
      case At::Hex:
        if (!hex(c)) fault = STRING_ERROR;
        else if (--hexLeft_ == 0) at = At::Text;
        ++p;
        break;
      case At::Word:
        if (c != word_[wordAt_]) fault = wordFault(word_);
        else if (++wordAt_ == word_.size()) at = At::Next;
        ++p;
        break;
      case At::Minus:
      case At::Dot:
      case At::ExpSign:
        if (!digit(c)) fault = NUMBER_ERROR;
        else at = at == At::Dot ? At::Frac : at == At::ExpSign ? At::ExpInt : c == '0' ? At::Zero : At::Int;
        ++p;
        break;
      case At::Exp:
        if (c == '+' || c == '-') at = At::ExpSign;
        else if (digit(c)) at = At::ExpInt;
        else fault = NUMBER_ERROR;
        ++p;
        break;
      case At::Int:
      case At::Frac:
      case At::ExpInt:
        while (p < end && digit(*p)) ++p;
        if (p < end && continuesNumber(*p)) ++p;
        break;
      case At::Zero:
        if (continuesNumber(c)) ++p;
        break;
      default:  // between tokens
        ++p;
        if (blank(c)) break;
        switch (at) {
          case At::Next: {
            if (depth == 0) {
              fault = TAPE_ERROR;
              break;
            }
            const bool object = open_[depth - 1] == '{';
            if (c == ',') at = object ? At::Key : At::Value;
            else if (c == (object ? '}' : ']')) --depth;
            else fault = TAPE_ERROR;
            break;
          }
          case At::Colon:
            if (c == ':') at = At::Value;
            else fault = TAPE_ERROR;
            break;
          case At::ValueOrEnd:
          case At::KeyOrEnd:
            if (c == (at == At::KeyOrEnd ? '}' : ']')) {
              --depth;
              at = At::Next;
              break;
            }
            if (at == At::ValueOrEnd) {
              value(c);
              break;
            }
            [[fallthrough]];
          case At::Key:
            if (c == '"') {
              inKey = true;
              at = At::Text;
            } else {
              fault = TAPE_ERROR;
            }
            break;
          default: value(c); break;
        }
    }
  }
  at_ = at;
  depth_ = depth;
  inKey_ = inKey;
  return fault_ = fault;
}

simdjson::error_code Syntax::Finish() {
  if (fault_ != SUCCESS) return fault_;
  switch (at_) {
    case At::Text:
    case At::Escape: return fail(UNCLOSED_STRING);
    case At::Hex: return fail(STRING_ERROR);
    case At::Word: return fail(wordFault(word_));
    case At::Minus:
    case At::Dot:
    case At::Exp:
    case At::ExpSign: return fail(NUMBER_ERROR);
    case At::Value:
      if (depth_ == 0) return fail(EMPTY);
      return fail(TAPE_ERROR);
    case At::Next:
    case At::Zero:
    case At::Int:
    case At::Frac:
    case At::ExpInt: return depth_ == 0 ? SUCCESS : fail(TAPE_ERROR);
    default: return fail(TAPE_ERROR);
  }
}

simdjson::error_code Syntax::Of(std::string_view text) {
  Syntax s;
  if (auto e = s.Feed(text)) return e;
  return s.Finish();
}

Result<std::string_view> ObjectStream::check(std::string_view text) {
  if (fault_) return std::unexpected(*fault_);
  if (!typed_) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    if (at != std::string_view::npos) {
      typed_ = true;
      // A value that is not an object is refused at its first byte, not read to its end.
      if (const std::string_view kind = kindOf(text[at]); !kind.empty() && kind != "对象" && kind != "null")
        fault_ = Fail(fmt::format("应为对象，却是{}", kind));
    }
  }
  if (!fault_)
    if (auto e = syntax_.Feed(text)) fault_ = Fail(simdjson::error_message(e));
  if (fault_) return std::unexpected(*fault_);
  return text;
}

Result<std::string_view> ObjectStream::Feed(std::string_view piece) {
  std::string_view text = piece;
  if (!held_.empty()) {
    copy_.assign(held_).append(piece);
    text = copy_;
  }
  const size_t tail = unfinishedTail(text);
  held_.assign(text.substr(text.size() - tail));
  text.remove_suffix(tail);
  if (!simdjson::validate_utf8(text.data(), text.size())) {
    copy_ = ReplaceInvalidUtf8(text);
    text = copy_;
  }
  return check(text);
}

Result<std::string_view> ObjectStream::Finish() {
  copy_ = ReplaceInvalidUtf8(held_);  // a character never completed
  held_.clear();
  auto last = check(copy_);
  if (!last) return last;
  if (auto e = syntax_.Finish()) fault_ = Fail(simdjson::error_message(e));
  if (fault_) return std::unexpected(*fault_);
  return last;
}

Result<std::string> RawObject(std::string text) {
  ObjectStream stream;
  auto body = stream.Feed(text);
  if (!body) return std::unexpected(std::move(body.error()));
  const bool asGiven = body->data() == text.data();
  std::string whole = asGiven ? std::string() : std::string(*body);
  auto last = stream.Finish();
  if (!last) return std::unexpected(std::move(last.error()));
  if (asGiven && last->empty()) return text;
  if (asGiven) whole.assign(text, 0, body->size());
  return whole.append(*last);
}

}  // namespace orvik::json
