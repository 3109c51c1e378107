// Every record the cloud and the state folder send, decoded from the same bytes; and the space
// record's one-pass check against simdjson, and read in pieces against read whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_check.hpp"
#include "core/wire.hpp"

namespace {

// The record read in pieces of `step` bytes: what went on, joined, or nothing at the first fault.
std::optional<std::string> inPieces(std::string_view text, size_t step) {
  orvik::json::ObjectStream stream;
  std::string out;
  for (size_t at = 0; at < text.size(); at += step) {
    auto piece = stream.Feed(text.substr(at, step));
    if (!piece) return std::nullopt;
    out += *piece;
  }
  auto last = stream.Finish();
  if (!last) return std::nullopt;
  return out + std::string(*last);
}

template <class T>
void decode(std::string_view text) {
  T record{};
  (void)orvik::json::Decode(text, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace orvik::wire;
  decode<Whoami>(text);
  decode<Release>(text);
  decode<NamespaceList>(text);
  decode<NoteReply>(text);
  decode<Task>(text);
  decode<SavedLogin>(text);
  decode<IssuedKey>(text);
  // The one-pass check of the space record agrees with simdjson wherever simdjson takes the text.
  auto raw = orvik::json::RawObject(std::string(text));
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (size > 0 && !parser.allocate(size, orvik::json::kMaxDepth) && !parser.parse(text.data(), size).get(root) &&
      bool(raw) != (root.is_object() || root.is_null()))
    __builtin_trap();
  for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
    auto pieces = inPieces(text, step);
    if (bool(pieces) != bool(raw) || (pieces && *pieces != *raw)) __builtin_trap();
  }
  return 0;
}
