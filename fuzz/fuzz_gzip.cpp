// gzip streams: any bytes either inflate within the cap or fail; nothing grows past the cap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/gzip.hpp"

// The input arrives in pieces whose sizes the first byte picks, as a download's would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t cap = 1 << 20;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  orvik::GzipStream stream(cap);
  size_t produced = 0;
  for (size_t at = 0; at < in.size(); at += piece) {
    auto ok = stream.Push(in.substr(at, piece), [&](std::string_view out) -> orvik::Result<void> {
      produced += out.size();
      return {};
    });
    if (!ok) break;
  }
  if (produced > cap) __builtin_trap();
  return 0;
}
