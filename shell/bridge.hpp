#pragma once
// The page bridge: the page calls a method by name with positional JSON arguments and gets back
// {"result": R} or {"error": "text"}. The same wire form serves the web view's message handler and
// the development server's HTTP endpoint.
#include <simdjson.h>

#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace orvik::shell {

// JSON text of a method's result, or its error text.
using Reply = std::expected<std::string, std::string>;
using Arguments = std::span<const simdjson::dom::element>;
using Method = std::function<Reply(Arguments)>;

inline constexpr size_t kMaxCallBytes = 1u << 20;

class Bridge {
 public:
  void Add(std::string name, Method method) { methods_[std::move(name)] = std::move(method); }
  // One call from its request body; returns the reply body. Safe to call from many threads.
  std::string Handle(std::string_view request) const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// The reply body of a failed call.
std::string ErrorReply(std::string_view text);

// Decoding one positional argument strictly; the error says which one and what it should be.
std::expected<std::string, std::string> argText(std::string_view method, Arguments args, size_t i);
std::expected<bool, std::string> argBool(std::string_view method, Arguments args, size_t i);
std::string countMismatch(std::string_view method, size_t want, size_t got);
// A text as a JSON string (invalid UTF-8 becomes U+FFFD).
std::string jsonString(std::string_view text);

}  // namespace orvik::shell
