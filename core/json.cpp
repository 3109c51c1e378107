#include "json.hpp"

#include <strings.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Field* findField(std::string_view key, Field* fields, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (fields[i].name == key) return &fields[i];
  for (size_t i = 0; i < count; ++i)
    if (equalFold(fields[i].name, key)) return &fields[i];
  return nullptr;
}

}  // namespace

Problem typeProblem(Element e, std::string_view wanted) {
  return fmt::format("应为{}，却是{}", wanted, typeName(e));
}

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

Problem parseInto(std::string_view text, const std::function<Problem(Element)>& decode) {
  simdjson::dom::parser parser;
  Element root;
  if (auto err = parser.parse(text.data(), text.size()).get(root)) return std::string(simdjson::error_message(err));
  return decode(root);
}

Result<std::string> RawObject(std::string text) {
  simdjson::dom::parser parser;
  Element root;
  // A large record is read in place when its buffer has the padding simdjson wants.
  const bool padded = text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
  auto err = parser.parse(text.data(), text.size(), !padded).get(root);
  if (!err) {
    if (root.is_object() || root.is_null()) return text;
    return std::unexpected(Fail(*typeProblem(root, "对象")));
  }
  // This simdjson refuses integers beyond 64 bits, which are valid JSON: check those texts the slow way.
  if (err == simdjson::NUMBER_ERROR && nlohmann::json::accept(text)) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (text[first] == '{' || text[first] == 'n') return text;
    return std::unexpected(Fail("应为对象"));
  }
  return std::unexpected(Fail(simdjson::error_message(err)));
}

}  // namespace orvik::json
