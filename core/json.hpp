#pragma once
// Reading the cloud's JSON into plain records, by one set of rules for every reply:
// a member matches its field by exact name, else ignoring case; unknown members are ignored,
// whatever valid JSON they hold (integers past 64 bits, 1e400); null leaves the field as it was;
// a member given twice: the later one wins; invalid UTF-8 in a text becomes U+FFFD; and no reply
// nests arrays and objects deeper than kMaxDepth, whichever parser reads it.
//
// A record opts in with a `fields` function found by argument-dependent lookup:
//   auto fields(Task& t) { return std::array{json::field("id", t.id), json::field("title", t.title)}; }
#include <simdjson.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace orvik::json {

inline constexpr size_t kMaxDepth = 256;

using Element = simdjson::dom::element;
// A decoding failure's text, or nothing.
using Problem = std::optional<std::string>;

struct Field {
  std::string_view name;
  std::function<Problem(Element)> decode;
};

Problem decodeInto(Element e, std::string& out);
Problem decodeInto(Element e, std::map<std::string, std::string>& out);
Problem decodeFields(Element e, Field* fields, size_t count);

template <class T>
concept Record = requires(T& t) {
  fields(t);
};

template <Record T>
Problem decodeInto(Element e, T& out) {
  auto fs = fields(out);
  return decodeFields(e, fs.data(), fs.size());
}

Problem typeProblem(Element e, std::string_view wanted);

template <class T>
Problem decodeInto(Element e, std::vector<T>& out) {
  if (e.is_null()) return std::nullopt;
  if (!e.is_array()) return typeProblem(e, "数组");
  out.clear();
  simdjson::dom::array items = e.get_array().value_unsafe();
  for (Element item : items) {
    T value{};
    if (auto p = decodeInto(item, value)) return p;
    out.push_back(std::move(value));
  }
  return std::nullopt;
}

template <class T>
Problem decodeInto(Element e, std::optional<T>& out) {
  if (e.is_null()) return std::nullopt;
  T value{};
  if (auto p = decodeInto(e, value)) return p;
  out = std::move(value);
  return std::nullopt;
}

template <class T>
Field field(std::string_view name, T& target) {
  return {name, [&target](Element e) { return decodeInto(e, target); }};
}

// Parses `text` and hands the root to `decode`.
Problem parseInto(std::string_view text, const std::function<Problem(Element)>& decode);

// Parses `text` into `out`; the error is the decoder's own text.
template <class T>
Result<void> Decode(std::string_view text, T& out) {
  if (auto p = parseInto(text, [&out](Element e) { return decodeInto(e, out); })) return std::unexpected(Fail(*p));
  return {};
}

}  // namespace orvik::json
