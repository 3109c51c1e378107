#pragma once
// Setup's progress as the page hears it: {"phase", "done", "total"} at most about ten times a
// second, but always the first report of each phase and the last one before the next phase.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/control.hpp"

namespace orvik {

class ProgressEvents {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressEvents(std::function<void(const std::string& json)> send,
                          std::chrono::milliseconds gap = std::chrono::milliseconds(100))
      : send_(std::move(send)), gap_(gap) {}

  // On the working thread only.
  void Report(const Progress& p, Clock::time_point now = Clock::now());
  void Finish();  // sends a report still held back

 private:
  struct Held {
    std::string phase;
    uint64_t done, total;
  };
  void sendNow(const Held& h, Clock::time_point now);

  std::function<void(const std::string&)> send_;
  std::chrono::milliseconds gap_;
  std::optional<Held> held_;
  std::string phase_;
  Clock::time_point sent_{};
};

}  // namespace orvik
