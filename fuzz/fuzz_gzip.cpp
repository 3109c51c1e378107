// gzip streams: any bytes either inflate within the cap or fail; nothing grows past the cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gzip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t cap = 1 << 20;
  auto out = orvik::gunzip({reinterpret_cast<const char*>(data), size}, cap);
  if (out && out->Bytes.size() > cap) __builtin_trap();
  return 0;
}
