// Error replies: any bytes give a message of at most 200 bytes (plus "…") or the JSON's own text,
// with a key masked in what is shown. The input: the key's length (a byte), the key, the reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mask.hpp"
#include "core/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)orvik::errorMessage(input);
  if (size < 1 || size - 1 < data[0]) return 0;
  (void)orvik::errorMessage(input.substr(1 + data[0]), orvik::keyMasking(input.substr(1, data[0])));
  return 0;
}
