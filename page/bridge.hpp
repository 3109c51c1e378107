#pragma once
// The page bridge: the page calls a method by name with positional JSON arguments and gets back the
// result's JSON, or the error's text. The web view's message handler answers with the one or
// rejects with the other; over HTTP the development server sends {"result": R} or {"error": "text"},
// a large result as it is made.
#include <simdjson.h>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sink.hpp"

namespace orvik::page {

// JSON text of a method's result, or its error text.
using Reply = std::expected<std::string, std::string>;
using Arguments = std::span<const simdjson::dom::element>;
// A method, from its positional arguments. A transport that can send a result while it is being made
// passes a sink: a method that takes one sends the result's JSON text there as it comes and returns
// an empty text (one that fails may have sent some of it); every other method ignores it.
using Method = std::function<Reply(Arguments, const Sink& result)>;

inline constexpr size_t kMaxCallBytes = 1u << 20;

// One call as the page sends it, {"name": …, "args": […]}, read.
class Call {
 public:
  static std::expected<Call, std::string> Read(std::string_view request);
  std::string_view Name() const { return name_; }
  Arguments Args() const { return args_; }

 private:
  Call() = default;
  std::unique_ptr<simdjson::dom::parser> parser_;  // owns what name_ and args_ point into
  std::string_view name_;
  std::vector<simdjson::dom::element> args_;
};

class Bridge {
 public:
  void Add(std::string name, Method method) { methods_[std::move(name)] = std::move(method); }
  // One call from its request body, or one read already. Safe to call from many threads.
  Reply Handle(std::string_view request, const Sink& result = {}) const;
  Reply Handle(const Call& call, const Sink& result = {}) const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// A reply as HTTP carries it: {"result": R} or {"error": "text"}. The result's head and tail are
// apart so that a large result goes out without being copied.
inline constexpr std::string_view kResultHead = R"({"result":)", kResultTail = "}";
std::string ErrorReply(std::string_view text);

// Decoding one positional argument strictly; the error says which one and what it should be.
std::expected<std::string, std::string> ArgText(std::string_view method, Arguments args, size_t i);
std::expected<bool, std::string> ArgBool(std::string_view method, Arguments args, size_t i);
// The arguments given are not between `least` and `most` (the same number when none may be left out).
std::string CountMismatch(std::string_view method, size_t least, size_t most, size_t got);

}  // namespace orvik::page
