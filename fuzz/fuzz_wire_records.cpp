// Every record the cloud and the state folder send, decoded from the same bytes; and the space
// record's one-pass check against simdjson.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/wire.hpp"

namespace {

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
  return 0;
}
