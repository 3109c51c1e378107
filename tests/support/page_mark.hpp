#pragma once
// The method through which a test's script in the page tells the moments it reaches: NAME(text[, at]),
// `at` a moment on the page's clock (the system's wall clock: milliseconds since 1970, as
// performance.timeOrigin + performance.now() give them), now when left out. `mark` hears each, as the
// same moment on the monotonic clock.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "page/bridge.hpp"

namespace orvik::test {

inline void BindMark(page::Bridge& bridge, const std::string& name,
                     std::function<void(std::string_view text, std::chrono::steady_clock::time_point at)> mark) {
  bridge.Add(name, [name, mark = std::move(mark)](page::Arguments args, const Sink&) -> page::Reply {
    using namespace std::chrono;
    if (args.size() != 1 && args.size() != 2) return std::unexpected(page::CountMismatch(name, 1, 2, args.size()));
    auto text = page::ArgText(name, args, 0);
    if (!text) return std::unexpected(text.error());
    double epochMs = 0;
    if (args.size() == 2 && args[1].get(epochMs)) return std::unexpected(name + " 的第 2 个参数应为数字");
    auto at = steady_clock::now();
    if (args.size() == 2) {
      const auto ago =
          system_clock::now() -
          system_clock::time_point(duration_cast<system_clock::duration>(duration<double, std::milli>(epochMs)));
      at -= duration_cast<steady_clock::duration>(ago);
    }
    mark(*text, at);
    return "{}";
  });
}

}  // namespace orvik::test
