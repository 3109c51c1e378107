/*
 * Turns JSON text into caller-owned values: parseInto repairs the encoding, parses with simdjson
 * and hands the root to a callback, which descends through decodeFields and the decodeInto
 * overloads. A Problem returns by the same path, and each named member it passes puts its name in
 * front, so the text reads from the outside in. Elements point into a parser local to parseInto,
 * so decoders must copy what they keep.
 */
#include "core/json.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/json_check.hpp"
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
  // Folding waits until the exact pass has failed for all fields: with "id" and "ID" both listed,
  // key "ID" gets the second.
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
    // A null member leaves the fresh text empty, so {"a":null} stores "" under "a". Entries
    // already in the map stay, even after a later failure.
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

// The same valid JSON with every number replaced by a 0 of the same length (padded with blanks):
// for the records, which read no numbers, when simdjson cannot hold one of them.
std::string zeroNumbers(std::string_view text) {
  // Padding keeps the length: [-12,1e400] becomes [0  ,0    ].
  std::string out(text);
  bool inString = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string.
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

}  // namespace

Problem parseInto(std::string_view text, const std::function<Problem(Element)>& decode) {
  std::string fixed;  // a corrected copy, made only when one is needed
  if (!validUtf8(text)) {
    fixed = ReplaceInvalidUtf8(text);
    text = fixed;
  }
  simdjson::dom::parser parser;
  // Sets the depth limit before parsing; otherwise simdjson's own default would apply.
  if (auto err = parser.allocate(std::max<size_t>(text.size(), 1), kMaxDepth)) return simdjson::error_message(err);
  Element root;
  auto err = parser.parse(text.data(), text.size()).get(root);
  // Zeroing numbers cannot reduce nesting, so a depth error gets no second try.
  if (err && err != simdjson::DEPTH_ERROR) {
    // Valid JSON that simdjson cannot hold (a number past its range) still decodes.
    if (auto syntax = Syntax::Of(text)) return simdjson::error_message(syntax);
    // The text may view fixed already: the copy is complete before the assignment, and text must
    // not be read after it.
    fixed = zeroNumbers(text);
    err = parser.parse(fixed.data(), fixed.size()).get(root);
  }
  if (err) return std::string(simdjson::error_message(err));
  return decode(root);
}

}  // namespace orvik::json
