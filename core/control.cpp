/*
 * Builds the shared cancellation error once and forwards progress to callers.
 */
#include "core/control.hpp"

namespace orvik {

const Error& CancelledError() {
  static const Error e{.Kind = ErrorKind::Cancelled, .Text = "已取消安装"};
  return e;
}

void Report(const Control& control, std::string_view phase, uint64_t done, uint64_t total) {
  // Calling an empty std::function would throw.
  if (control.OnProgress) control.OnProgress({phase, done, total});
}

}  // namespace orvik
