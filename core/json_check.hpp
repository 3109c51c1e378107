#pragma once
// Checking JSON text without building it, piece by piece as it arrives: the grammar of RFC 8259,
// with numbers of any size and at most kMaxDepth nested arrays and objects. Faults are simdjson's
// error codes, so that one fault reads the same whichever reader found it.
#include <simdjson.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"

namespace orvik::json {

class Syntax {
 public:
  // The next piece of a text that is valid UTF-8 already. The first fault is given back at once,
  // and again for every piece after it.
  simdjson::error_code Feed(std::string_view piece);
  // The text ends here: whether it was one whole value.
  simdjson::error_code Finish();
  // A whole text at once.
  static simdjson::error_code Of(std::string_view text);

 private:
  enum class At : uint8_t {
    Value,       // a value must come: at the start, after ':', after ',' in an array
    ValueOrEnd,  // after '['
    KeyOrEnd,    // after '{'
    Key,         // after ',' in an object
    Colon,       // after a member's name
    Next,        // after a value: ',' or the closer, or only blanks at the top
    Text,        // inside a string
    Escape,      // after '\' in a string
    Hex,         // inside \uXXXX
    Word,        // inside true, false or null
    Minus,       // a number's parts, each named for what came last
    Zero,
    Int,
    Dot,
    Frac,
    Exp,
    ExpSign,
    ExpInt,
  };
  simdjson::error_code fail(simdjson::error_code e) { return fault_ = e; }

  At at_ = At::Value;
  simdjson::error_code fault_ = simdjson::SUCCESS;
  bool inKey_ = false;     // the string read is a member's name
  std::string_view word_;  // the literal being read, and how much of it has come
  uint8_t wordAt_ = 0, hexLeft_ = 0;
  std::array<char, kMaxDepth> open_{};  // '{' or '[' for each level
  size_t depth_ = 0;
};

// One JSON object (or null), handed on as it arrives: invalid UTF-8 becomes U+FFFD (the bytes of a
// character split between two pieces wait for the rest of it), and every piece is checked before
// it goes on. Otherwise the text is the cloud's byte for byte, so member order and number precision
// survive the trip to the page.
class ObjectStream {
 public:
  // What of `piece` may go on now: a view of `piece` itself, or of a copy kept here until the next
  // call; or the fault (a value other than an object, or the first fault of the grammar).
  Result<std::string_view> Feed(std::string_view piece);
  // The text ends here: the last of it (a character left incomplete, replaced), or the fault.
  Result<std::string_view> Finish();

 private:
  Result<std::string_view> check(std::string_view text);

  Syntax syntax_;
  std::optional<Error> fault_;  // the first, given back for every call after it
  bool typed_ = false;          // the first value's first byte has been seen
  std::string held_;            // the first bytes of a character the next piece completes
  std::string copy_;            // what was handed back when it could not be a view of the piece
};

// The same for a whole text at once, handed back in one string.
Result<std::string> RawObject(std::string text);

}  // namespace orvik::json
