// Every record the cloud and the state folder send, decoded from the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire.hpp"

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
  (void)orvik::json::RawObject(std::string(text));
  return 0;
}
