#pragma once
// What a caller hands a long operation (the install, `orvik join`): a way to stop it, and where
// to hear how far it is.
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/error.hpp"
#include "core/stop.hpp"

namespace orvik {

// How far a long operation is. Phase: "download", "verify", "install", "join", "path".
struct Progress {
  std::string_view Phase;
  uint64_t Done = 0, Total = 0;  // bytes, for "download" (Total 0 when the size is unknown); else 0/0
};

// What the caller hands a long operation: a way to stop it, and where to report progress.
struct Control {
  StopToken Stop;                                   // once requested, the operation ends promptly
  std::function<void(const Progress&)> OnProgress;  // on the working thread, unthrottled; may be empty
};

// The error a stopped operation ends with: "已取消安装".
const Error& CancelledError();

// Tells the caller, if it listens.
void Report(const Control& control, std::string_view phase, uint64_t done = 0, uint64_t total = 0);

}  // namespace orvik
