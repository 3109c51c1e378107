#pragma once
// The page bridge: the page calls a method by name with positional JSON arguments and gets back the
// result's JSON, or the error's text. The web view's message handler answers with the one or
// rejects with the other; over HTTP the development server sends {"result": R} or {"error": "text"},
// a large result as it is made.
#include <simdjson.h>

#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/pieces.hpp"

namespace orvik::page {

// JSON text of a method's result, or its error text.
using Reply = std::expected<std::string, std::string>;
using Arguments = std::span<const simdjson::dom::element>;
using Method = std::function<Reply(Arguments)>;
// A method's second form, for a transport that sends a result while it is being made: the result's
// JSON text goes to `pieces` as it comes, and only the error, if any, is returned. One that
// succeeds has sent all of its text; one that fails may have sent some of it.
using MethodInPieces = std::function<std::expected<void, std::string>(Arguments, const Pieces& pieces)>;

inline constexpr size_t kMaxCallBytes = 1u << 20;
// The call by which the page's runtime module says the page shows its first view (runtime.js): the
// shell's own, never the service's.
inline constexpr std::string_view kReadyCall = R"({"name":"orvik.Shell.Ready","args":[]})";

class Bridge {
 public:
  void Add(std::string name, Method method) { methods_[std::move(name)] = std::move(method); }
  // The second form of a method added already.
  void AddInPieces(std::string name, MethodInPieces method) { inPieces_[std::move(name)] = std::move(method); }
  // One call from its request body. Safe to call from many threads. A transport that passes
  // `pieces` gets the result of a method with a second form there, and an empty text here.
  Reply Handle(std::string_view request, const Pieces& pieces = {}) const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
  std::map<std::string, MethodInPieces, std::less<>> inPieces_;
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
