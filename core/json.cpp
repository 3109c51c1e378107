#include "core/json.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "core/text.hpp"

namespace orvik::json {
namespace {

std::string_view typeName(Element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: return "数组";
    case simdjson::dom::element_type::OBJECT: return "对象";
    case simdjson::dom::element_type::STRING: return "文本";
    case simdjson::dom::element_type::BOOL: return "真假值";
    case simdjson::dom::element_type::NULL_VALUE: return "null";
    default: return "数字";
  }
}

Field* findField(std::string_view key, Field* fields, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (fields[i].name == key) return &fields[i];
  for (size_t i = 0; i < count; ++i)
    if (EqualFoldAscii(fields[i].name, key)) return &fields[i];
  return nullptr;
}

}  // namespace

Problem typeProblem(Element e, std::string_view wanted) { return fmt::format("应为{}，却是{}", wanted, typeName(e)); }

Problem decodeInto(Element e, std::string& out) {
  if (e.is_null()) return std::nullopt;
  if (!e.is_string()) return typeProblem(e, "文本");
  out = std::string_view(e.get_string().value_unsafe());
  return std::nullopt;
}

Problem decodeInto(Element e, std::map<std::string, std::string>& out) {
  if (e.is_null()) return std::nullopt;
  if (!e.is_object()) return typeProblem(e, "对象");
  simdjson::dom::object object = e.get_object().value_unsafe();
  for (auto [key, value] : object) {
    std::string text;
    if (auto p = decodeInto(value, text)) return fmt::format("“{}”{}", std::string_view(key), *p);
    out[std::string(key)] = std::move(text);
  }
  return std::nullopt;
}

Problem decodeFields(Element e, Field* fields, size_t count) {
  if (e.is_null()) return std::nullopt;
  if (!e.is_object()) return typeProblem(e, "对象");
  simdjson::dom::object object = e.get_object().value_unsafe();
  for (auto [key, value] : object) {
    Field* f = findField(key, fields, count);
    if (!f) continue;
    if (auto p = f->decode(value)) return fmt::format("“{}”{}", f->name, *p);
  }
  return std::nullopt;
}

namespace {

// One pass over a JSON text: the grammar of RFC 8259, with numbers of any size and at most
// kMaxDepth nested arrays and objects. The text is valid UTF-8 already. Errors are simdjson's, so
// that one fault reads the same whichever parser found it.
class Syntax {
 public:
  explicit Syntax(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  simdjson::error_code Check() {
    using enum simdjson::error_code;
    bool wantValue = true;
    for (;;) {
      skipSpace();
      if (wantValue) {
        if (p_ == end_) return depth_ == 0 ? EMPTY : TAPE_ERROR;
        const char c = *p_;
        if (c == '{' || c == '[') {
          if (depth_ == open_.size()) return DEPTH_ERROR;
          open_[depth_++] = c;
          ++p_;
          skipSpace();
          if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
            ++p_;
            --depth_;
            wantValue = false;
          } else if (c == '{' && !key()) {
            return TAPE_ERROR;
          }
          continue;
        }
        if (auto e = scalar()) return e;
        wantValue = false;
        continue;
      }
      if (depth_ == 0) return p_ == end_ ? SUCCESS : TAPE_ERROR;
      if (p_ == end_) return TAPE_ERROR;
      const bool object = open_[depth_ - 1] == '{';
      if (*p_ == ',') {
        ++p_;
        skipSpace();
        if (object && !key()) return TAPE_ERROR;
        wantValue = true;
      } else if (*p_ == (object ? '}' : ']')) {
        ++p_;
        --depth_;
      } else {
        return TAPE_ERROR;
      }
    }
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
  bool digits() {
    if (!digit()) return false;
    while (digit()) ++p_;
    return true;
  }
  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Whether none of the eight bytes at `p` ends or escapes a string, or is a control character: a
  // word at a time, as most of a large record is text. (A byte flagged wrongly, after one that
  // matched, only sends the word to the byte-by-byte loop.)
  static bool plainText8(const char* p) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const auto zeroByte = [](uint64_t x) { return (x - ones) & ~x & highs; };
    const uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    return (zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | below20) == 0;
  }

  // At '"': the string and its closing quote.
  simdjson::error_code string() {
    for (++p_;;) {
      while (end_ - p_ >= 8 && plainText8(p_)) p_ += 8;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      if (p_ == end_) return simdjson::UNCLOSED_STRING;
      if (*p_ == '"') {
        ++p_;
        return simdjson::SUCCESS;
      }
      if (*p_ != '\\') return simdjson::UNESCAPED_CHARS;
      if (++p_ == end_) return simdjson::UNCLOSED_STRING;
      if (*p_ == 'u') {
        if (end_ - p_ < 5 || !hex(p_[1]) || !hex(p_[2]) || !hex(p_[3]) || !hex(p_[4])) return simdjson::STRING_ERROR;
        p_ += 5;
      } else if (std::string_view("\"\\/bfnrt").find(*p_) != std::string_view::npos) {
        ++p_;
      } else {
        return simdjson::STRING_ERROR;
      }
    }
  }
  // A member's name and its colon.
  bool key() {
    if (p_ == end_ || *p_ != '"' || string() != simdjson::SUCCESS) return false;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }
  simdjson::error_code literal(std::string_view word, simdjson::error_code wrong) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return wrong;
    p_ += word.size();
    return simdjson::SUCCESS;
  }
  simdjson::error_code scalar() {
    switch (*p_) {
      case '"': return string();
      case 't': return literal("true", simdjson::T_ATOM_ERROR);
      case 'f': return literal("false", simdjson::F_ATOM_ERROR);
      case 'n': return literal("null", simdjson::N_ATOM_ERROR);
      default: break;
    }
    const char* start = p_;
    if (*p_ == '-') ++p_;
    if (!digit()) return p_ == start ? simdjson::TAPE_ERROR : simdjson::NUMBER_ERROR;
    if (*p_ == '0') ++p_;
    else digits();
    if (p_ < end_ && *p_ == '.' && (++p_, !digits())) return simdjson::NUMBER_ERROR;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return simdjson::NUMBER_ERROR;
    }
    return simdjson::SUCCESS;
  }

  const char* p_;
  const char* end_;
  std::array<char, kMaxDepth> open_{};  // '{' or '[' for each level
  size_t depth_ = 0;
};

// The same valid JSON with every number replaced by a 0 of the same length (padded with blanks):
// for the records, which read no numbers, when simdjson cannot hold one of them.
std::string zeroNumbers(std::string_view text) {
  std::string out(text);
  bool inString = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      out[i] = '0';
      while (i + 1 < out.size() && std::string_view("0123456789+-.eE").find(out[i + 1]) != std::string_view::npos)
        out[++i] = ' ';
    }
  }
  return out;
}

bool validUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

std::string_view typeOfFirst(std::string_view text) {
  const size_t at = text.find_first_not_of(" \t\r\n");
  switch (at == std::string_view::npos ? '\0' : text[at]) {
    case '{': return "对象";
    case '[': return "数组";
    case '"': return "文本";
    case 't':
    case 'f': return "真假值";
    case 'n': return "null";
    default: return "数字";
  }
}

}  // namespace

Problem parseInto(std::string_view text, const std::function<Problem(Element)>& decode) {
  std::string fixed;  // a corrected copy, made only when one is needed
  if (!validUtf8(text)) {
    fixed = ReplaceInvalidUtf8(text);
    text = fixed;
  }
  simdjson::dom::parser parser;
  if (auto err = parser.allocate(std::max<size_t>(text.size(), 1), kMaxDepth)) return simdjson::error_message(err);
  Element root;
  auto err = parser.parse(text.data(), text.size()).get(root);
  if (err && err != simdjson::DEPTH_ERROR) {
    // Valid JSON that simdjson cannot hold (a number past its range) still decodes.
    if (auto syntax = Syntax(text).Check()) return simdjson::error_message(syntax);
    fixed = zeroNumbers(text);
    err = parser.parse(fixed.data(), fixed.size()).get(root);
  }
  if (err) return std::string(simdjson::error_message(err));
  return decode(root);
}

Result<std::string> RawObject(std::string text) {
  if (!validUtf8(text)) text = ReplaceInvalidUtf8(text);
  if (auto err = Syntax(text).Check()) return std::unexpected(Fail(simdjson::error_message(err)));
  if (auto type = typeOfFirst(text); type != "对象" && type != "null")
    return std::unexpected(Fail(fmt::format("应为对象，却是{}", type)));
  return text;
}

}  // namespace orvik::json
