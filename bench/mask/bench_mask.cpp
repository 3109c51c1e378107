// Masks a key in a 24 MiB text, by what the text is made of (letters, "%" and "\" that could begin
// an escape, the key's own first byte) and by the key's length, beside the floor of copying the
// text; then reads a refusal of that size for its message, of which only the first 200 bytes are
// shown. Medians of several runs, with the spread (lowest–highest).
//   bench-mask [--mib N] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/mask.hpp"
#include "core/session.hpp"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

// Median and spread of `runs` timings of `work`, in milliseconds.
std::string timed(int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::ranges::sort(ms);
  return fmt::format("{:8.1f} ms [{:.1f}–{:.1f}]", ms[ms.size() / 2], ms.front(), ms.back());
}

std::string keyOf(size_t length) {
  std::string key = "kyvk_";
  while (key.size() < length) key += "abcdefghijklmnopqrstuvwxyz0123456789"[key.size() % 36];
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 24;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--mib") mib = std::strtoul(argv[i + 1], nullptr, 10);
    else if (flag == "--runs") runs = std::atoi(argv[i + 1]);
  }
  fmt::print("masking a key in {} MiB, medians of {} runs\n", mib, runs);
  for (const char fill : {'a', '%', '\\', 'k'}) {
    const std::string text(mib << 20, fill);
    volatile size_t kept = 0;  // so that the copy is not left out
    fmt::print("text of '{}': floor (a copy, as the masked text is one) {}\n", fill, timed(runs, [&] {
                 std::string copy;
                 copy.reserve(text.size());
                 kept = copy.append(text).size();
               }));
    for (const size_t length : {141u, 1000u, 200000u}) {
      const std::string key = keyOf(length);
      fmt::print("  key of {:6} bytes, the whole text {}\n", length, timed(runs, [&] { (void)maskKeyIn(text, key); }));
    }
  }
  const std::string refusal(mib << 20, '%'), key = keyOf(1000);
  fmt::print("a refusal of {} MiB of '%' read for its message, key of 1000 bytes {}\n", mib,
             timed(runs, [&] { (void)errorMessage(refusal, keyMasking(key)); }));
}
