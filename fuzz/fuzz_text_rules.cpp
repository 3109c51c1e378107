// The small text rules: key files, server addresses, quoting, masking.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/login.hpp"
#include "core/session.hpp"
#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)orvik::cleanKeyFile(text);
  (void)orvik::NormalizeServer(text);
  (void)orvik::quote(text);
  if (size > 16) (void)orvik::maskKeyIn(text.substr(16), text.substr(0, 16));
  return 0;
}
