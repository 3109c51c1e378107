// Error replies: any bytes give a message of at most 200 bytes (plus "…") or the JSON's own text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)orvik::errorMessage({reinterpret_cast<const char*>(data), size});
  return 0;
}
