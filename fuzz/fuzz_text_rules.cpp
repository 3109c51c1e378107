// The small text rules: key files, server addresses, quoting, and masking, whole or only as far as
// it is shown. The input: the secret's length and how much is shown (a byte each), the secret, the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/login.hpp"
#include "core/mask.hpp"
#include "core/session.hpp"
#include "core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)orvik::cleanKeyFile(text);
  (void)orvik::NormalizeServer(text);
  (void)orvik::quote(text);
  if (size < 2 || size - 2 < data[0]) return 0;
  const size_t shown = data[1];
  const std::string_view secret = text.substr(2, data[0]), rest = text.substr(2 + data[0]);
  (void)orvik::maskKeyIn(rest, secret);
  // Only what is shown is given back, and a spelling that begins there whole: never less, never past the end.
  auto cut = orvik::maskIn(rest, orvik::passwordMasking(secret), shown);
  if (!cut || cut->Used < std::min(shown, rest.size()) || cut->Used > rest.size()) __builtin_trap();
  return 0;
}
